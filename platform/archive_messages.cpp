// The Czech texts of the archive engines: result numbers, the engines' own
// string table, and the message callbacks that answer the engines through
// the user-interface port.
#include <cstdio>
#include <string>

#include "platform/cp1250.h"
#include "platform/textname.h"
#include "platform/uiport.h"
#include "platform/unzip.h"

namespace qvo::platform {

// Turns an unzip result number into a Czech sentence in internal text. The numbers have gaps, so
// they go through a switch, while ZipErrorText can index an array. A number without a case, such
// as 1 or 10, reaches the default, which prints the number so that it is not lost. The numbering
// is not that of zip: nothing to do is 11 here and 12 in ZipErrorText.
std::string UnzipErrorText(int code) {
  switch (code) {
    case 0: return Cz("Operace úspěšná !");
    case 2: return Cz("Neočekávaný konec archivu !");
    case 3: return Cz("Vadná struktura archivu !");
    case 4:
    case 5: return Cz("Nedostatek operační paměti !");
    case 9: return Cz("Soubor nenalezen !");
    case 11: return Cz("Není co dělat !");
    case 12: return Cz("U vícediskových archívů nelze mít stejný vstupní i výstupní disk !");
    case 25: return Cz("Index mimo meze !");
    case 28: return Cz("Chyba založení výstupního souboru !");
    case 29: return Cz("Chyba otevření výstupního souboru !");
    case 39: return Cz("Chyba CRC-kódu !");
    case 40: return Cz("Operace zrušena aplikací !");
    case 41: return Cz("Kódovaný soubor přeskočen !");
    case 42: return Cz("Neznámá metoda komprese !");
    case 44: return Cz("Dekódovací řetězec chybí nebo je špatný !");
    case 45: return Cz("Zaměstnán, nelze vkládat !");
    case 46: return Cz("Položka typu \"disk\" nelze dearchivovat !");
    case 47: return Cz("Neplatná struktura příkazu !");
    case 48: return Cz("Operace zrušena uživatelem !");
    case 49: return Cz("Operace přeskočena uživatelem !");
    case 50: return Cz("Plný disk !");
    default: return Cz("Chybná operace (MSGID_ERROR, kód č. ") + std::to_string(code) + " !";
  }
}

// Builds the sentence from the inside out: the inner NamedText joins the archive name to its
// lead-in, and that result becomes the lead-in for the member name. The reason is added without
// Cz, so it must already be internal text; UTF-8 passed here would end up mixed into code page
// 1250.
std::string MemberFailureText(std::string_view archive, std::string_view member, std::string_view reason) {
  return NamedText(NamedText(Cz("Archiv "), archive, Cz(", soubor ")), member,
                   Cz(" : chyba (") + std::string(reason) + Cz(") !"));
}

std::string ZipErrorText(int code) {
  // The position is the result number, so the order is fixed and a new text can only go at the
  // end. ArchiveMessageText has similar wording at 256 plus the same number: the internal logic
  // error is 5 here and 261 there.
  static const char* const kTexts[] = {
      "Operace úspěšná !",
      "Zaměstnán, nelze vkládat !",
      "Neočekávaný konec archivu !",
      "Vadná struktura archivu !",
      "Nedostatek operační paměti !",
      "Vnitřní logická chyba !",
      "Vstup příliš dlouhý, nelze rozložit !",
      "Neplatný formát komentáře !",
      "Vadný archiv nebo nedostatek paměti !",
      "Operace zrušena aplikací !",
      "Chyba přechodného souboru (nedostatek místa apod.) !",
      "Chyba čtení vstupního souboru !",
      "Není co dělat !",
      "Archiv chybí nebo je prázdný !",
      "Chyba zápisu výstupního souboru (zřejmě plný disk) !",
      "Nelze založit výstupní soubor !",
      "Neplatná kombinace řídicích parametrů !",
      "Nelze dokončit operaci !",
      "Soubor nenalezen nebo nemáte právo čtení !",
      "Chyba média, disk nepřipraven nebo chyba hardware !",
      "Neplatná kombinace parametrů vícediskové operace !",
      "Špatné použití vícediskového archivu !",
  };
  // The 22 texts answer 0 to 21; a negative number or 22 and above gets the sentence with the
  // number in it. The table stays in UTF-8 and is converted only here.
  if (code >= 0 && size_t(code) < std::size(kTexts)) return Cz(kTexts[code]);
  return Cz("Chybná operace (MSGID_ERROR, kód č. ") + std::to_string(code) + " !";
}

// Callback hands these texts to the engine for message 13. Marks such as %d and %c are returned
// unfilled, so a reworded text must keep their number, kind and order: 312 has three numbers, 603
// one character.
std::string ArchiveMessageText(int code) {
  // "\\n" and "\\r" are the two characters of the engine's table, not line ends.
  switch (code) {
    case 101: return Cz("archiv prázdný, nelze nastavit čas na nejstarší položku");
    case 102: return Cz("končím s chybou");
    case 103: return Cz("zpracovávaly se argumenty");
    case 104: return Cz("Archivace : Upozornění (alert)");
    case 105: return Cz("Archivace : Upozornění (warning)");
    case 106: return Cz("Archivace : Požadavek");
    case 107: return Cz("Archivace : Chyba");
    // Plain ASCII texts do without Cz, because their bytes are the same in UTF-8 and in code page
    // 1250. The returned name starts with a single backslash.
    case 108: return "\\DYNAZIP.LOG";
    case 132:
    case 331: return Cz("jméno nesouhlasí:");
    case 155: return Cz("přidávaly se soubory do archivu");
    case 160: return Cz("odpověď ZIPu:");
    case 192: return Cz("--- příkaz ZIPu, vstupní hodnoty ---\\r\\n");
    case 193: return "Funkce:  %d \\r\\n";
    case 202: return "compFactor: %d \\r\\n";
    case 226: return "encryptFlag: %d \\r\\n";
    case 256: return "";
    case 257: return Cz("Pracuji, nelze znovu vkládat");
    case 258: return Cz("Neočekávaný konec archivu");
    case 259: return Cz("Vadná struktura archivu");
    case 260: return Cz("Nedostatek paměti");
    case 261: return Cz("Vnitřní logická chyba");
    case 262: return Cz("Vstup příliš dlouhý k rozčlenění");
    case 263: return Cz("Neplatný formát komentáře");
    case 264: return Cz("Neplatný archiv nebo nedostatek paměti");
    case 265: return Cz("Operace přerušena aplikací");
    case 266: return Cz("Chyba přechodného souboru");
    case 267: return Cz("Chyba čtení vstupního souboru");
    case 268: return Cz("Není co dělat !");
    case 269: return Cz("Archiv chybí nebo je prázdný");
    case 270: return Cz("Chyba zápisu do výstupního souboru, zřejmě plný disk");
    case 271: return Cz("Nelze založit výstupní soubor");
    case 272: return Cz("Neplatné řídicí parametry");
    case 273: return Cz("Nelze dokončit operaci");
    case 274: return Cz("Soubor nenalezen nebo chybí právo čtení");
    case 275: return Cz("Chyba média");
    case 276: return Cz("Neplatné řídicí parametry vícediskové operace");
    case 277: return Cz("Nevhodné použití vícediskového archivu");
    case 312: return Cz("pořízeno verzí %d.%d na systému typu %d:");
    case 322: return Cz("chyba archívu... chybějící kontrolní signatura");
    case 391: return Cz("Položka %d z %d");
    case 512: return Cz("Prosím vložte první z disků. \\nPoté stiskněte OK nebo zrušte pomocí Cancel.");
    case 513: return Cz("Prosím vložte disk %d.  \\nPoté stiskněte OK nebo zrušte pomocí Cancel.");
    case 514: return Cz("Prosím vložte disk %d of %d. \\nPoté stiskněte OK nebo zrušte pomocí Cancel.");
    case 515: return Cz("Médium nelze smazat či zformátovat.");
    case 516: return Cz("Neplatný první disk; Zkuste znovu.");
    case 517: return Cz("Prosím vložte poslední disk. \\nPoté stiskněte OK nebo zrušte pomocí Cancel.");
    case 518: return Cz("Cílové médium není vyměnitelné a nelze použít pro vícediskovou operaci.");
    case 519: return Cz("Stejné médium nelze použít jako zdroj a současně jako cíl");
    case 600: return Cz("Chyba otevření archivu !");
    case 601: return Cz("Chyba čtení archivu !");
    case 602: return Cz("Chyba zápisu archivu !");
    case 603: return Cz("Formátuji disk %c:...");
    case 604: return Cz("Formátuji cylindr %d");
    case 605: return Cz("Mažu disk %c:...");
    case 606: return Cz("Inicializuji médium ...");
    case 700: return Cz("Zpracovávám seznam položek ... Prosím vyčkejte.");
    default: return "????";
  }
}

namespace {

// Windows message box styles and results, as the engines speak them.
enum : unsigned {
  // Buttons take the low four bits and icons the next four, so one of each can be joined with OR:
  // 0x31 is OK and Cancel with the exclamation icon.
  kMbOkCancel = 1, kMbAbortRetryIgnore = 2, kMbYesNoCancel = 3, kMbYesNo = 4, kMbRetryCancel = 5,
  kMbIconHand = 0x10, kMbIconQuestion = 0x20, kMbIconExclamation = 0x30, kMbIconAsterisk = 0x40,
};

std::vector<ui::Button> ButtonsOf(unsigned type) {
  using ui::Button;
  switch (type & 0x0F) {
    case kMbOkCancel: return {Button::Ok, Button::Cancel};
    case kMbAbortRetryIgnore: return {Button::Abort, Button::Retry, Button::Ignore};
    case kMbYesNoCancel: return {Button::Yes, Button::No, Button::Cancel};
    case kMbYesNo: return {Button::Yes, Button::No};
    case kMbRetryCancel: return {Button::Retry, Button::Cancel};
    // Style 0 is the plain OK box, which is also what an icon value alone, such as 0x10, leads to.
    default: return {Button::Ok};
  }
}

ui::Icon IconOf(unsigned type) {
  switch (type & 0xF0) {
    case kMbIconHand: return ui::Icon::Error;
    case kMbIconQuestion: return ui::Icon::Question;
    case kMbIconExclamation: return ui::Icon::Warning;
    case kMbIconAsterisk: return ui::Icon::Information;
    default: return ui::Icon::None;
  }
}

// IDOK 1 ... IDNO 7.
int WindowsResult(ui::Button b) {
  // The engine receives these numbers as its answer, so they must stay the Windows ones, whatever
  // order ui::Button has. The default 0 is not the number of any button here.
  switch (b) {
    case ui::Button::Ok: return 1;
    case ui::Button::Cancel: return 2;
    case ui::Button::Abort: return 3;
    case ui::Button::Retry: return 4;
    case ui::Button::Ignore: return 5;
    case ui::Button::Yes: return 6;
    case ui::Button::No: return 7;
    default: return 0;
  }
}

// Splits the Windows style into icon and buttons, asks through the port and turns the button back
// into a Windows number. Both texts must already be internal text.
int Box(const std::string& caption, const std::string& text, unsigned type) {
  ui::MessageRequest r;
  r.caption = caption;
  r.text = text;
  r.icon = IconOf(type);
  r.buttons = ButtonsOf(type);
  return WindowsResult(ui::Ui().Message(r));
}

// Serves both engines. Each branch sets result, which is also the return value. The style the
// engine sends in type counts only for the disk request, id 0; the other boxes choose their own.
// The string text is read for id 12 and overwritten for id 13.
int Callback(bool zip, int id, unsigned type, int& result, std::string& text, int second, int value) {
  const unsigned errorStyle = kMbIconHand;
  // Takes a UTF-8 literal and converts it itself, so callers must not wrap it in Cz. The style
  // holds only an icon, which gives the box one OK button.
  auto error = [&](const char* utf8) { return Box(Cz("Chyba"), Cz(utf8), errorStyle); };
  switch (id) {
    case 0: {
      // The test for -1 in value comes first, so it wins when both numbers are -1. Otherwise value
      // counts from zero: 2 asks for disk "3.".
      std::string which = value == -1 ? Cz("první") : second == -1 ? Cz("poslední") : std::to_string(value + 1) + ".";
      result = Box(Cz("Akce"), Cz("Vložte ") + which + Cz(" disketu !"), type);
      break;
    }
    case 2: result = error("Chyba otevření cílového souboru !"); break;
    case 3: result = error("Chyba čtení cílového souboru !"); break;
    case 4: result = error("Chyba zápisu cílového souboru !"); break;
    case 5: result = error("Vícedisketový zápis vyžaduje vyměnitelné disky !"); break;
    case 6: result = error("Tentýž disk nemůže být zdrojový a cílový současně !"); break;
    case 7: {
      std::string what = value == 0 ? Cz("formátování") : value == 1 ? Cz("mazání") : "????";
      result = Box(Cz("Chyba"), Cz("Chyba během ") + what + Cz(" disku !"), errorStyle);
      break;
    }
    case 10: result = error("Vložený disk není disk č. 1 !"); break;
    case 11:
      // The only place where the two engines differ: the same number means different things to
      // them, as 12 is nothing to do for zip but a source and target disk conflict for unzip.
      result = Box(Cz("Chyba"), zip ? ZipErrorText(value) : UnzipErrorText(value), errorStyle);
      break;
    case 12: result = Box(Cz("Upozornění"), text, kMbIconExclamation); break;
    case 13:
      text = ArchiveMessageText(value);
      result = 1;
      break;
    default: {
      char msg[96];
      std::snprintf(msg, sizeof msg, "%d", id);
      // Reached by ids without a case, such as 1, 8 or 9. Three buttons are offered, but the
      // choice is dropped and the engine gets 0.
      Box(Cz("Chyba !"), Cz("Neočekávaný kód MSGID = ") + msg + " !", kMbAbortRetryIgnore | kMbIconHand);
      result = 0;
      break;
    }
  }
  return result;
}

}  // namespace

int ZipMessageCallback(int id, unsigned type, int& result, std::string& text, int second, int value) {
  return Callback(true, id, type, result, text, second, value);
}

int UnzipMessageCallback(int id, unsigned type, int& result, std::string& text, int second, int value) {
  return Callback(false, id, type, result, text, second, value);
}

}  // namespace qvo::platform
