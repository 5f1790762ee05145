#include "editor/keyentry.h"

#include "platform/uiport.h"

namespace qvo {

// The key-components window, each row typed as its field's type through its
// picture.
bool AskKeyRows(const std::string& caption, const std::vector<TKeyEntryRow>& rows, std::vector<std::string>& values) {
  ui::KeyComponentsRequest r;
  r.caption = caption;
  for (const TKeyEntryRow& row : rows) r.rows.push_back({row.Type, row.Name, row.Mask, row.Proposed});
  values.clear();
  const std::optional<std::vector<std::string>> answer = ui::Ui().EnterKeyComponents(r);
  if (!answer) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string v = i < answer->size() ? (*answer)[i] : rows[i].Proposed;
    while (!v.empty() && uint8_t(v.back()) <= ' ') v.pop_back();
    values.push_back(v.substr(0, 40));
  }
  return true;
}

}  // namespace qvo
