# Makes cell_kinds.xls and cell_kinds.xlsx beside this script: one workbook
# written by openpyxl and saved by LibreOffice in both formats, so that both
# carry the formulas' results as a spreadsheet program stores them. Run once
# by hand (/usr/bin/python3 cell_kinds.py); the tests read the files it leaves.
import datetime, os, shutil, subprocess, sys, tempfile

import openpyxl

here = os.path.dirname(os.path.abspath(__file__))
long_text = ("Příliš žluťoučký kůň úpěl ďábelské ódy. " * 250)[:9000]

wb = openpyxl.Workbook()
wb.active.title = "Úvod"
wb.active["A1"] = "Čtěte list Data"
ws = wb.create_sheet("Data")
ws["A1"] = "Hlavička"
ws["B2"] = "=20+22"
ws["C2"] = True
ws["B3"] = "=10/4"
ws["C3"] = '="Č"&"ř"'
ws["B4"] = datetime.datetime(2024, 3, 5, 13, 45)
ws["B4"].number_format = "DD.MM.YYYY HH:MM:SS"
ws["B5"] = 999
ws["C5"] = 999
ws["E2"] = False
ws["A7"] = long_text
ws["B7"] = "Další text"
ws["C7"] = "=1/0"
ws["D7"] = "=B2>40"

with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "cell_kinds.xlsx")
    wb.save(src)
    out = os.path.join(tmp, "out")
    for kind in ("xls", "xlsx"):
        subprocess.run(["soffice", "-env:UserInstallation=file://" + tmp + "/profile", "--headless",
                        "--convert-to", kind, "--outdir", out, src], check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(out, "cell_kinds." + kind), here)
