// Painting one page of a statement: the identification strip and the
// objects in their order.
#include "formlib/statement.h"

#include "formlib/readbudget.h"

namespace qvo::formlib {

void TVykaz::DrawPageStrip(int32_t index) {
  if (!painter || identStr.DtZobraz == 0) return;
  std::string text = task.DtIdent + "   str. " + std::to_string(index + 1) + "/" + std::to_string(doc.count);
  painter->StyleFont(identStr.DtStyl);
  painter->TextOutMm(identStr.DtXPos + painter->offsetX, identStr.DtYPos + painter->offsetY, text);
}

bool TVykaz::DrawPage(int32_t index) {
  TVykSetPage* page = doc.Page(index);
  if (!page || !page->objects.First()) return true;
  // A page's work is bounded as a read's is: past the bound the rest of the
  // page is left out and the page is refused.
  StepBudgetScope steps(fileName, index + 1);
  // Once per page: drawn once per object, the strip's text would stand in a
  // printed page as many times as the page has objects.
  DrawPageStrip(index);
  page->ForEach([&](TVykObjekt* o) {
    if (steps.Refused()) return;
    LayoutNotesUpTo(o);
    o->Draw();
  });
  if (!steps.Refused()) return true;
  // Told once per page of the form: the screen paints a page again and again.
  const std::string reason = LibError();
  if (refusedPages_.insert(index).second) ShowLibError();
  SetLibError(reason);
  return false;
}

}  // namespace qvo::formlib
