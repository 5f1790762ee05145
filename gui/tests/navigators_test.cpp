// The header's navigators offscreen: requests posted to the notify window,
// answers refilling, restoring or re-laying out the identifier navigator.
#include "gui/navigators.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "exchange/identindex.h"
#include "gui/arrow_spinner.h"
#include "gui/dataedit.h"
#include "gui/side_windows.h"
#include "gui/editor_keys.h"
#include "gui/tests/gui_helpers.h"
#include "gui/tests/window_input.h"

using namespace qvo;
using namespace qvo::qt;

namespace {

// Collects the WM_EDIT_NOTIFY requests posted to it.
struct NotifyWindow : QWidget {
  struct Request {
    int kind, argument;
    intptr_t sender;
  };
  std::vector<Request> requests;
  bool event(QEvent* e) override {
    if (EditorMessageEvent::Is(e, WM_EDIT_NOTIFY)) {
      auto* m = static_cast<EditorMessageEvent*>(e);
      requests.push_back({int(m->wParam & 0xFFFF), int(m->wParam >> 16), m->lParam});
      return true;
    }
    return QWidget::event(e);
  }
  std::vector<std::pair<int, int>> take() {
    QCoreApplication::sendPostedEvents(this);
    std::vector<std::pair<int, int>> out;
    for (const Request& r : requests) out.push_back({r.kind, r.argument});
    requests.clear();
    return out;
  }
};

void Answer(QWidget* navig, int argument, intptr_t lParam) {
  EditorMessageEvent e(WM_EDIT_NOTIFY, 1u | (uint32_t(argument) << 16), lParam);
  QCoreApplication::sendEvent(navig, &e);
}

using Pairs = std::vector<std::pair<int, int>>;

TEST(RecordNavigator, SpinnerAndNumberPostAndTheAnswerShowsTheRecord) {
  editor::TRecordNavigRecord rec;
  rec.Caption = "Věta";
  rec.RecNo = 17;
  NotifyWindow notify;
  TDataEditNavig navig(nullptr, &rec);
  ASSERT_TRUE(navig.recordNavigator());
  EXPECT_EQ(navig.subWindow(), navig.recordNavigator());
  navig.setNotifyWindow(&notify);
  TDataEditRNavig* r = navig.recordNavigator();
  EXPECT_EQ(r->numberBox()->width(), 50);
  EXPECT_EQ(r->width(), r->spinner()->x() + 15 + 2);
  EXPECT_EQ(navig.width(), r->width());
  EXPECT_TRUE(r->numberBox()->text().isEmpty());

  r->spinner()->upButton()->click();
  r->spinner()->downButton()->click();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(r->numberBox(), &press);
  QCoreApplication::sendPostedEvents(&notify);
  ASSERT_EQ(notify.requests.size(), 3u);
  EXPECT_EQ(notify.requests[0].sender, reinterpret_cast<intptr_t>(r));
  EXPECT_EQ(notify.take(), (Pairs{{1, 2}, {1, 3}, {3, 0}}));

  Answer(r, 9, 0);
  EXPECT_EQ(r->numberBox()->text(), "17");
  // Another kind is no answer.
  rec.RecNo = 18;
  EditorMessageEvent other(WM_EDIT_NOTIFY, 2, 0);
  QCoreApplication::sendEvent(r, &other);
  EXPECT_EQ(r->numberBox()->text(), "17");
}

class IdentNavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    index.Kind = 2;
    index.Count = 3;
    Set(1, "IČO", "ICO", 8, {"00000001", "00000002", "00000003"}, "00000002");
    Set(2, "", "OBDOBI_VYKAZU_DLOUHE", 4, {"2301", "2302"}, "2302");
    Set(3, "Druh", "DRUH", 2, {"A"}, "");
  }
  void Set(int i, const char* label, const char* field, int length, std::vector<std::string> values,
           const char* shown) {
    TIdentComponent& c = index.Component(i);
    c.Label = label;
    c.FieldName = field;
    c.Length = uint16_t(length);
    c.Values = std::move(values);
    c.Shown = shown;
  }
  TDataINavigSupp index;
  NotifyWindow notify;
};

TEST_F(IdentNavigatorTest, BuiltWithCaptionsListsAndTheShownValues) {
  TDataEditNavig navig(nullptr, &index);
  TDataEditINavig* n = navig.identNavigator();
  ASSERT_TRUE(n);
  EXPECT_EQ(n->label(2)->text(), "OBDOBI_VYKAZU_DL");
  EXPECT_EQ(index.Component(2).Label, "OBDOBI_VYKAZU_DL");
  EXPECT_EQ(n->list(1)->currentText(), "00000002");
  EXPECT_EQ(n->list(2)->currentText(), "2302");
  EXPECT_EQ(n->list(3)->currentIndex(), -1);  // nothing shown
  EXPECT_EQ(n->state(), editor::kNavigPicked);
  // Laid out from x = 6 in display order, each list after its label.
  EXPECT_EQ(n->label(1)->x(), 6);
  EXPECT_EQ(n->ComponentLeft(1), 6 + n->label(1)->width() + 2);
  EXPECT_EQ(n->ComponentLeft(2), n->spinner(1)->x() + 10 + 8 + n->label(2)->width() + 2);
  EXPECT_EQ(n->ComponentLeft(0), 0);
  EXPECT_EQ(n->ComponentLeft(4), 0);
  EXPECT_EQ(n->width(), n->spinner(3)->x() + 10 + 8);
  EXPECT_EQ(n->height(), n->list(1)->sizeHint().height() + 4);
  const int nines = n->list(1)->fontMetrics().horizontalAdvance("99999999");
  EXPECT_EQ(n->list(1)->width(), nines * 11 / 10 + 30);
}

TEST_F(IdentNavigatorTest, PicksAndStepsPostTheRequestedValues) {
  TDataEditNavig navig(nullptr, &index);
  navig.setNotifyWindow(&notify);
  TDataEditINavig* n = navig.identNavigator();
  struct Step {
    int component;
    int pick;   // -2: spinner up, -3: spinner down
    std::array<const char*, 3> requested;
  };
  const Step steps[] = {
      {1, 0, {"00000001", "2302", ""}},    // a list without selection asks for nothing
      {1, -2, {"00000001", "2302", ""}},   // up on the first item stays, still posts
      {2, -3, {"00000001", "2302", ""}},   // down on the last item stays
      {2, -2, {"00000001", "2301", ""}},
      {3, -3, {"00000001", "2301", ""}},   // no selection: a step selects nothing
      {3, 0, {"00000001", "2301", "A"}},
  };
  for (const Step& s : steps) {
    if (s.pick >= 0) n->pick(s.component, s.pick);
    else if (s.pick == -2) n->spinner(s.component)->upButton()->click();
    else n->spinner(s.component)->downButton()->click();
    EXPECT_EQ(notify.take(), (Pairs{{1, 5}})) << s.component << " " << s.pick;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(index.Component(i).Requested, s.requested[size_t(i - 1)]) << i;
  }
}

TEST_F(IdentNavigatorTest, DropReordersAndTheAnswerRestoresOrRelaysOut) {
  TDataEditNavig navig(nullptr, &index);
  navig.setNotifyWindow(&notify);
  TDataEditINavig* n = navig.identNavigator();
  const int left1 = n->ComponentLeft(1), left2 = n->ComponentLeft(2), left3 = n->ComponentLeft(3);

  // Component 3 dropped before everything; the screen stays until the answer.
  n->reorderByDrop(3, 0);
  EXPECT_EQ(notify.take(), (Pairs{{1, 6}}));
  EXPECT_EQ(n->state(), editor::kNavigReordered);
  EXPECT_EQ((std::array{index.Order[1], index.Order[2], index.Order[3]}), (std::array{3, 1, 2}));
  EXPECT_EQ((std::array{index.SavedOrder[1], index.SavedOrder[2], index.SavedOrder[3]}), (std::array{1, 2, 3}));
  EXPECT_EQ(n->ComponentLeft(3), left3);

  // The request had no effect: the old order comes back.
  Answer(n, 6, 1);
  EXPECT_EQ((std::array{index.Order[1], index.Order[2], index.Order[3]}), (std::array{1, 2, 3}));
  EXPECT_EQ(n->state(), editor::kNavigIdle);
  EXPECT_EQ(n->ComponentLeft(1), left1);

  // Dropped again and taken: laid out anew from x = 6 in the new order.
  n->reorderByDrop(3, 0);
  notify.take();
  Answer(n, 6, 0);
  EXPECT_EQ(n->label(3)->x(), 6);
  EXPECT_EQ(n->ComponentLeft(3), 6 + n->label(3)->width() + 2);
  EXPECT_GT(n->ComponentLeft(1), n->ComponentLeft(3));
  EXPECT_GT(n->ComponentLeft(2), n->ComponentLeft(1));
  EXPECT_EQ(n->state(), editor::kNavigIdle);
  (void)left2;

  // Refill on a changed index; argument 7 clears every selection.
  index.Component(1).Values.push_back("00000004");
  index.Component(1).Shown = "00000004";
  Answer(n, 5, 0);
  EXPECT_EQ(n->list(1)->count(), 4);
  EXPECT_EQ(n->list(1)->currentText(), "00000004");
  Answer(n, 7, 0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(n->list(i)->currentIndex(), -1);

  // A pick without effect: each list goes back to the shown value.
  n->pick(2, 0);
  notify.take();
  Answer(n, 5, 1);
  EXPECT_EQ(n->list(1)->currentText(), "00000004");
  EXPECT_EQ(n->list(2)->currentText(), "2302");
}

// A refill after a move shows the values the index gives: a list the index
// gave anew is filled again, one it kept keeps its items, and the shown
// value is selected in either.
TEST_F(IdentNavigatorTest, ARefillShowsTheIndexsValuesWhetherKeptOrGivenAnew) {
  index.Component(1).ValuesStamp = 1;
  index.Component(2).ValuesStamp = 2;
  TDataEditNavig navig(nullptr, &index);
  TDataEditINavig* n = navig.identNavigator();
  ASSERT_TRUE(n);
  // The next statement: the respondents' list kept, the periods' given anew.
  index.Component(1).Shown = "00000003";
  index.Component(2).Values = {"2303"};
  index.Component(2).ValuesStamp = 3;
  index.Component(2).Shown = "2303";
  Answer(n, 5, 0);
  EXPECT_EQ(n->list(1)->count(), 3);
  EXPECT_EQ(n->list(1)->currentText(), "00000003");
  EXPECT_EQ(n->list(2)->count(), 1);
  EXPECT_EQ(n->list(2)->currentText(), "2303");
  // The respondents' list given anew, of as many values.
  index.Component(1).Values = {"00000005", "00000006", "00000007"};
  index.Component(1).ValuesStamp = 4;
  index.Component(1).Shown = "00000006";
  Answer(n, 5, 0);
  EXPECT_EQ(n->list(1)->itemText(0), "00000005");
  EXPECT_EQ(n->list(1)->currentText(), "00000006");
}

TEST_F(IdentNavigatorTest, ASingleComponentIsNeverDropped) {
  index.Count = 1;
  TDataEditNavig navig(nullptr, &index);
  navig.setNotifyWindow(&notify);
  navig.identNavigator()->reorderByDrop(1, 500);
  EXPECT_TRUE(notify.take().empty());
  EXPECT_EQ(navig.identNavigator()->state(), editor::kNavigPicked);

  // Another kind of record gets no navigator.
  index.Kind = 1;
  TDataEditNavig none(nullptr, &index);
  EXPECT_EQ(none.subWindow(), nullptr);
}

// The editor window's header and panel reach these windows once installed.
TEST_F(IdentNavigatorTest, InstalledIntoTheEditorWindowsHooks) {
  InstallEditorSideWindows();
  QWidget header;
  QWidget* w = HeaderNavigatorFactory()(&header, &index, nullptr);
  auto* navig = dynamic_cast<TDataEditNavig*>(w);
  ASSERT_TRUE(navig);
  EXPECT_EQ(navig->sizeHint(), navig->size());
  // The header names its panel in the property; answers reach the sub-navigator.
  navig->setProperty("notify", QVariant::fromValue(static_cast<void*>(static_cast<QObject*>(&notify))));
  navig->identNavigator()->pick(1, 2);
  EXPECT_EQ(notify.take(), (Pairs{{1, 5}}));
  Answer(navig, 5, 1);
  EXPECT_EQ(navig->identNavigator()->list(1)->currentText(), "00000002");
  EXPECT_EQ(navig->identNavigator()->state(), editor::kNavigIdle);

  // The calculator button: shown, hidden, shown again, one window.
  CalculatorButtonAction()(&header);
  auto* calc = header.findChild<TFKalkulOkno*>();
  ASSERT_TRUE(calc);
  EXPECT_TRUE(calc->isVisible());
  CalculatorButtonAction()(&header);
  EXPECT_FALSE(calc->isVisible());
  CalculatorButtonAction()(&header);
  EXPECT_TRUE(calc->isVisible());
  EXPECT_EQ(header.findChildren<TFKalkulOkno*>().size(), 1);

  // The popup help: made, given new texts, closed when there is no help.
  QWidget panel;
  panel.resize(600, 400);
  panel.show();
  PanelPopupHelp().Show(&panel, "Oddil 1", "prvni", QPoint(10, 300));
  auto pops = panel.findChildren<TFPopHelp*>();
  ASSERT_EQ(pops.size(), 1);
  TFPopHelp* pop = pops[0];
  EXPECT_TRUE(pop->isVisible());
  EXPECT_EQ(pop->y(), panel.mapToGlobal(QPoint(0, 0)).y() + 10);  // a click low: the popup at the top
  PanelPopupHelp().Show(&panel, "Oddil 2", "druhy", QPoint(10, 20));
  EXPECT_EQ(panel.findChildren<TFPopHelp*>().size(), 1);
  EXPECT_EQ(pop->windowTitle(), "Oddil 2");
  EXPECT_EQ(pop->helpText(), "druhy");
  PanelPopupHelp().Close(&panel);
  EXPECT_FALSE(pop->isVisible());
  HeaderNavigatorFactory() = nullptr;
  CalculatorButtonAction() = nullptr;
  PanelPopupHelp() = {};
}

// The spinners and the record number clicked through the window system.
TEST_F(IdentNavigatorTest, SpinnersAndTheRecordNumberAnswerTheMouse) {
  using namespace qvo::qt::testing;
  editor::TRecordNavigRecord rec;
  rec.Caption = "Věta";
  TDataEditNavig records(nullptr, &rec);
  records.setNotifyWindow(&notify);
  records.show();
  TDataEditRNavig* r = records.recordNavigator();
  Click(r->numberBox(), QPoint(3, 3));
  Click(r->spinner()->upButton(), r->spinner()->upButton()->rect().center());
  Click(r->spinner()->downButton(), r->spinner()->downButton()->rect().center());
  EXPECT_EQ(notify.take(), (Pairs{{3, 0}, {1, 2}, {1, 3}}));
  TDataEditNavig navig(nullptr, &index);
  navig.setNotifyWindow(&notify);
  navig.show();
  TArrowSpinner* spin = navig.identNavigator()->spinner(1);
  Click(spin->downButton(), spin->downButton()->rect().center());
  EXPECT_EQ(notify.take(), (Pairs{{1, 5}}));
  EXPECT_EQ(index.Component(1).Requested, "00000003");
}

// The navigator as the window system drives it: a list pressed and moved
// by the drag distance is dragged, and released over the navigator it lands
// where it was let go (component 3 before everything); pressed and released
// in place, the list opens, and a click on its third line picks it.
TEST_F(IdentNavigatorTest, AListIsDraggedOrOpenedWithTheMouse) {
  TDataEditNavig navig(nullptr, &index);
  navig.setNotifyWindow(&notify);
  navig.show();
  TDataEditINavig* n = navig.identNavigator();
  QComboBox* list = n->list(3);
  const QPoint from(5, 5);
  using namespace qvo::qt::testing;
  MousePress(list, from);
  MouseMove(list, from + QPoint(1, 0));  // short of the drag distance
  MouseMove(list, from - QPoint(QApplication::startDragDistance() + 1, 0));
  MouseMove(list, list->mapFrom(n, QPoint(1, 5)));
  MouseRelease(list, list->mapFrom(n, QPoint(1, 5)));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(notify.take(), (Pairs{{1, 6}}));
  EXPECT_EQ((std::array{index.Order[1], index.Order[2], index.Order[3]}), (std::array{3, 1, 2}));
  // The list opens on a click and a click on a line picks it.
  QComboBox* first = n->list(1);
  Click(first, from);
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  auto* view = first->view();
  Click(view->viewport(), view->visualRect(first->model()->index(2, 0)).center());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(notify.take(), (Pairs{{1, 5}}));
  EXPECT_EQ(index.Component(1).Requested, "00000003");
}

}  // namespace
