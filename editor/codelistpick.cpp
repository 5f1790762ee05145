/*
 * Turns the controller's answer about the current field into one request and passes it to the
 * installed picker, whose result is returned unchanged.
 */
#include "editor/codelistpick.h"

#include "editor/dataeditor.h"

namespace qvo::editor {

CodeListPicker& CodeListPickerPort() {
  static CodeListPicker picker;
  return picker;
}

CodeListPick PickFromFieldList(const TDataEditCallbacks& callbacks, void* owner, std::string_view fieldText,
                               std::string& chosen) {
  // Emptied first, so that neither NoList return leaves an earlier choice behind.
  chosen.clear();
  if (!callbacks.CodeList || !CodeListPickerPort()) return CodeListPick::NoList;
  CodeListPickRequest r;
  // Only fills a place in the callback's argument list; its value is not read afterwards.
  bool flag = false;
  if (!callbacks.CodeList(false, r.columns, r.order, r.reverseAllowed, flag, r.caption)) return CodeListPick::NoList;
  r.owner = owner;
  r.source.fetchNext = callbacks.FetchNext;
  r.source.fetchPrevious = callbacks.FetchPrevious;
  r.source.describeOrder = callbacks.DescribeOrder;
  // An own copy, so that the request does not depend on the viewed text's lifetime.
  r.startValue = std::string(fieldText);
  return CodeListPickerPort()(r, chosen);
}

}  // namespace qvo::editor
