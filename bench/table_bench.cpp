// A table of 60 rows by 12 columns (Czech texts, notes below, character
// boxes, framed areas, merged cells) painted 200 times into a 96-dpi image by
// the table's own drawing, against Qt's QTextDocument table of the same
// cells, texts and widths laid out afresh and painted the same number of
// times. The sides take turns; the best of five runs each, per painting:
//   TABLE qvo=<ms> qt=<ms> ratio=<qvo/qt>
#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formlib/painter.h"
#include "formlib/table.h"
#include "platform/cp1250.h"

using namespace qvo::formlib;

namespace {

constexpr int kRows = 60, kCols = 12, kPaints = 200;
constexpr float kLeft = 10, kTop = 10, kWidth = 190, kRow = 4.2f;

const char* const kWords[] = {"Zpravodajská jednotka", "tržby celkem", "náklady na výzkum", "počet zaměstnanců",
                              "průměrná mzda", "Kč", "zásoby", "investice do strojů a zařízení",
                              "ostatní služby", "čistý obrat", "daň z přidané hodnoty", "ř."};

std::string Text(int r, int c) {
  if (c == 0) return qvo::Utf8ToCp1250(kWords[size_t(r) % 12]) + " " + std::to_string(r + 1);
  if (c == 1) return r < 10 ? "0" + std::to_string(r) : std::to_string(r);
  return std::to_string((r + 1) * 137 + c * 11);
}

// Field numbers: the first two columns of every fifth row merged.
bool MergedWithLeft(int r, int c) { return c == 1 && r % 5 == 0; }

std::unique_ptr<TVykTable> MakeTable(TVykKresli& painter) {
  auto t = std::make_unique<TVykTable>(kLeft, kTop, kWidth, kRows * kRow, &painter, nullptr, "STANDARD", 1, kCols,
                                       kRows, 0);
  TVykPole& p = *t->Pole;
  std::vector<float> widths(kCols, 1.0f);
  widths[0] = 4.0f;
  float sum = 0;
  for (float w : widths) sum += w;
  for (int c = 0; c < kCols; ++c) t->RelS[size_t(c)] = widths[size_t(c)] / sum;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      if (MergedWithLeft(r, c)) t->SetField(r, c, t->GetField(r, 0));
      const int32_t f = int32_t(t->GetField(r, c));
      if (!MergedWithLeft(r, c)) p.SetText(f, Text(r, c));
      if (c == 0 && r % 10 == 3) p.AddNote(f, qvo::Utf8ToCp1250("Údaje se uvádějí v tisících Kč bez DPH, řádek ") + std::to_string(r + 1));
      if (c == kCols - 1 && r % 4 == 1) {
        p.Field(f).Deleni = std::make_shared<TDeleni>();
        p.Field(f).Deleni->count = 6;
        p.Field(f).Deleni->lineWidth = 10;
      }
    }
  for (int r = 0; r + 5 <= kRows; r += 15) t->AddOblaRect(r, r + 4, 2, 5, 2, 25, 0, 0, 1, 1, 1, 1);
  for (auto& a : t->Obla) a.Mezera = 40;
  t->Recompute();
  return t;
}

// The same cells as a rich-text table: widths in millimetres at 96 dpi, the
// same font and size, merged cells merged, the notes as paragraphs below.
void FillDocument(QTextDocument& doc, const TVykTable& t) {
  QFont font("Liberation Sans");
  font.setPixelSize(int(10 * 96 / 72.0 + 0.5));
  doc.setDefaultFont(font);
  doc.setDocumentMargin(0);
  const double px = 96 / 25.4;
  doc.setTextWidth(kWidth * px);
  QTextCursor cursor(&doc);
  QTextTableFormat format;
  format.setBorder(0.25 * px);
  format.setCellPadding(0.5 * px);
  format.setCellSpacing(0);
  QList<QTextLength> columns;
  for (int c = 0; c < kCols; ++c) columns.append(QTextLength(QTextLength::FixedLength, t.RelS[size_t(c)] * kWidth * px));
  format.setColumnWidthConstraints(columns);
  QTextTable* table = cursor.insertTable(kRows, kCols, format);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      if (MergedWithLeft(r, c)) continue;
      QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
      cell.insertText(QString::fromStdString(qvo::Cp1250ToUtf8(Text(r, c))));
    }
  for (int r = 0; r < kRows; r += 5) table->mergeCells(r, 0, 1, 2);
  cursor.movePosition(QTextCursor::End);
  for (int r = 3; r < kRows; r += 10)
    cursor.insertText("\n[" + QString::number(r / 10 + 1) + "] " +
                      QString::fromUtf8("Údaje se uvádějí v tisících Kč bez DPH, řádek ") + QString::number(r + 1));
}

double Ms(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  QImage img(794, 1123, QImage::Format_RGB32);  // A4 at 96 dpi
  img.setDotsPerMeterX(3780);
  img.setDotsPerMeterY(3780);
  TVykKresli painter;
  TextStyle s;
  s.NAME = "STANDARD";
  s.FONT = "Arial CE";
  s.size = 10;
  painter.styles = {s};
  auto table = MakeTable(painter);
  QTextDocument doc;
  FillDocument(doc, *table);
  // Best of Runs (5, or the first argument).
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  double best = 1e18, bestPeer = 1e18;
  for (int run = 0; run < runs; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kPaints; ++i) {
      img.fill(Qt::white);
      QPainter qp(&img);
      painter.SetDevice(&qp);
      table->Draw();
      painter.SetDevice(nullptr);
    }
    best = std::min(best, Ms(t0) / kPaints);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kPaints; ++i) {
      img.fill(Qt::white);
      doc.markContentsDirty(0, doc.characterCount());
      QPainter qp(&img);
      qp.translate(kLeft * 96 / 25.4, kTop * 96 / 25.4);
      doc.drawContents(&qp);
    }
    bestPeer = std::min(bestPeer, Ms(t0) / kPaints);
  }
  if (getenv("QVO_KEEP_PAGE")) img.save(getenv("QVO_KEEP_PAGE"));
  std::printf("TABLE qvo=%.3f qt=%.3f ratio=%.2f\n", best, bestPeer, best / bestPeer);
  return 0;
}
