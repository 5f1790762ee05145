/*
 * Builds matching descriptions of one entry form: the statement file's text, the module's place
 * records and the map text. All of them start from the same field boxes. The places and the map
 * need each box's object code, which FieldObjectCodes works out from the positions of everything
 * StatementFile puts on the first page, so those two functions must change together.
 */
#include "testkit/entryform.h"

#include <algorithm>

#include "platform/cp1250.h"
#include "tasks/formplaces.h"
#include "testkit/statementtext.h"
#include "testkit/tableblock.h"

namespace qvo::testkit::entryform {

namespace dt = deftext;

namespace {

constexpr double kTitleX = 20, kTitleY = 15, kLabelGap = 45;

}  // namespace

// The code is the object's rank on the page, by y and then x, times 64. With the title at y 15 and
// labelled fields at x 70, y 30 and 40, each label comes before its field, so the fields rank
// third and fifth: 192 and 320.
std::vector<int> FieldObjectCodes(const std::vector<FieldBox>& fields) {
  struct Placed {
    float y, x;
    int field;  // -1: a text
  };
  std::vector<Placed> all;
  for (size_t i = 0; i < fields.size(); ++i) all.push_back({float(fields[i].y), float(fields[i].x), int(i)});
  all.push_back({float(kTitleY), float(kTitleX), -1});
  for (const FieldBox& f : fields)
    if (!f.label.empty()) all.push_back({float(f.y), float(f.x - kLabelGap), -1});
  std::stable_sort(all.begin(), all.end(),
                   [](const Placed& a, const Placed& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  std::vector<int> codes(fields.size());
  for (size_t k = 0; k < all.size(); ++k)
    if (all[k].field >= 0) codes[size_t(all[k].field)] = int(k + 1) * 64;
  return codes;
}

void AddModulePlaces(TaskModuleBuilder& m, const std::vector<FieldBox>& fields,
                     const std::function<uint16_t(size_t)>& dbField) {
  const std::vector<int> objects = FieldObjectCodes(fields);
  for (size_t i = 0; i < fields.size(); ++i) {
    TFormFieldPlace p;
    p.Page = 1;
    // The code must fit 16 signed bits, which allows rank 511 at most (32704).
    p.Object = int16_t(objects[i]);
    p.Rect[0] = float(fields[i].x);
    p.Rect[1] = float(fields[i].y);
    p.Rect[2] = float(fields[i].w);
    p.Rect[3] = float(fields[i].h);
    p.DbField = dbField(i);
    // Encode gets only a pointer, so the string must already have a place record's full size.
    std::string place(28, '\0');
    p.Encode(reinterpret_cast<uint8_t*>(place.data()));
    m.formNames.push_back(std::string(1, char(fields[i].name.size())) + fields[i].name);
    m.formPlaces.push_back(place);
  }
}

dt::Statement StatementHead(const std::string& ident, const std::string& title) {
  dt::Statement s;
  s.verze = 1;
  s.param = {{"DtIdent", dt::Quoted(ident)}, {"DtSirka", "210"}, {"DtVyska", "297"},
             {"DtNazev", dt::Quoted(Utf8ToCp1250(title))}};
  dt::Style st;
  st.name = "NORMAL";
  st.font = "Arial";
  st.size = 10;
  s.styles = {st};
  return s;
}

// Each box becomes a table with one field. Further pages are taken as ready object text and do not
// affect the codes.
std::string StatementFile(const std::string& ident, const std::string& title, const std::vector<FieldBox>& fields,
                          const std::vector<std::string>& furtherPages) {
  dt::Statement s = StatementHead(ident, title);
  dt::StatementPage page;
  for (const FieldBox& f : fields) {
    table::Table t;
    t.common.x = f.x, t.common.y = f.y, t.common.w = f.w, t.common.h = f.h;
    table::Field one;
    one.number = 1;
    t.fields = {one};
    page.objects += table::TableBlock(t);
  }
  page.objects += dt::TextAt(kTitleX, kTitleY, Utf8ToCp1250(title), 170, 10);
  // The label ends 2 short of its box: it starts 45 to the left and is 43 wide.
  for (const FieldBox& f : fields)
    if (!f.label.empty()) page.objects += dt::TextAt(f.x - kLabelGap, f.y, Utf8ToCp1250(f.label), kLabelGap - 2, f.h);
  s.pages = {page};
  for (const std::string& objects : furtherPages) {
    s.pages.emplace_back();
    s.pages.back().objects = objects;
  }
  return dt::StatementText(s);
}

std::string MapText(const std::string& heading, const std::vector<FieldBox>& fields) {
  std::string out = heading + "\r\n";
  // Drops trailing zeros, then a bare point: "12.5000" gives "12.5" and "20.0000" gives "20". The
  // point keeps the zero of 20 from being dropped.
  auto num = [](double v) {
    std::string t = dt::Fixed4(v);
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
  };
  const std::vector<int> codes = FieldObjectCodes(fields);
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldBox& f = fields[i];
    out += f.name + " 1 " + std::to_string(codes[i]) + " 0 0 " + num(f.x) + " " + num(f.y) + " " + num(f.w) +
           " " + num(f.h) + ";\r\n";
  }
  return out;
}

}  // namespace qvo::testkit::entryform
