// Command 307 of the form panel without widgets: the controller is asked for
// the current field's code list, and the picker window (installed by the
// windowing layer; tests install a recording one) pages through it over the
// controller's row callbacks.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "editor/codelistwindow.h"

namespace qvo {
struct TDataEditCallbacks;
}

namespace qvo::editor {

struct CodeListPickRequest {
  void* owner = nullptr;  // the form panel (opaque)
  CodeListSource source;
  int columns = 2;
  int order = 1;  // 1 by code, 0 by text, as the list remembers it
  bool reverseAllowed = false;
  std::string caption;     // "Výběr do pole <name> :"
  std::string startValue;  // the field's last shown text
};

enum class CodeListPick { NoList, Chosen, Closed, Failed };

using CodeListPicker = std::function<CodeListPick(const CodeListPickRequest& request, std::string& chosen)>;
// The picker window; empty: fields have no list to pick from.
CodeListPicker& CodeListPickerPort();

// Asks the controller for the current field's list and, when there is one,
// lets the picker choose from it; Chosen gets the key column of the row.
CodeListPick PickFromFieldList(const TDataEditCallbacks& callbacks, void* owner, std::string_view fieldText,
                               std::string& chosen);

}  // namespace qvo::editor
