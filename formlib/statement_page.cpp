// Painting one page of a statement: the identification strip and the
// objects in their order.
#include "formlib/statement.h"

namespace qvo::formlib {

void TVykaz::DrawPageStrip(int32_t index) {
  if (!painter || identStr.DtZobraz == 0) return;
  std::string text = task.DtIdent + "   str. " + std::to_string(index + 1) + "/" + std::to_string(doc.count);
  painter->StyleFont(identStr.DtStyl);
  painter->TextOutMm(identStr.DtXPos + painter->offsetX, identStr.DtYPos + painter->offsetY, text);
}

void TVykaz::DrawPage(int32_t index) {
  TVykSetPage* page = doc.Page(index);
  if (!page || !page->objects.First()) return;
  // Once per page: drawn once per object, the strip's text would stand in a
  // printed page as many times as the page has objects.
  DrawPageStrip(index);
  page->ForEach([&](TVykObjekt* o) {
    LayoutNotesUpTo(o);
    o->Draw();
  });
}

}  // namespace qvo::formlib
