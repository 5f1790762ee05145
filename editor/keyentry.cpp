#include "editor/keyentry.h"

#include "platform/uiport.h"

namespace qvo {

// The shell's key-components window, asked here through the same form: the
// shell's own call takes the shell's component type, which shares its name
// with the statement index's and cannot meet it in one program.
bool AskKeyRows(const std::string& caption, const std::vector<TKeyEntryRow>& rows, std::vector<std::string>& values) {
  ui::FormRequest r;
  r.caption = caption;
  for (const TKeyEntryRow& row : rows) {
    ui::FormField f;
    f.label = row.Name;
    f.value = row.Proposed;
    f.maxLength = 40;
    r.fields.push_back(f);
  }
  values.clear();
  const std::optional<std::vector<std::string>> answer = ui::Ui().AskForm(r);
  if (!answer) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string v = i < answer->size() ? (*answer)[i] : rows[i].Proposed;
    while (!v.empty() && uint8_t(v.back()) <= ' ') v.pop_back();
    values.push_back(v.substr(0, 40));
  }
  return true;
}

}  // namespace qvo
