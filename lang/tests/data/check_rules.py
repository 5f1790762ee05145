"""Independent check of a check run: reads the task's data file (.tk3) with
struct, applies the test program's rules and compares the error file and the
protocol with what they must hold.

Usage: check_rules.py DATA ERRFILE PROTOCOL|- [--prefix]

Records: ICO C8 at 4, NAZEV C20 at 12, OBRAT int32 at 32, POCET int32 at 36.
A record is erroneous when OBRAT < 0 or POCET > 100. The run visits the live
records in ICO order. ERRFILE holds the erroneous record numbers (int32
little-endian, no header) in run order; with --prefix it may hold only the
first of them (an aborted run). Prints "OK <count>" or "FAULT <reason>".
"""
import struct
import sys


def main():
    data_name, err_name, prot_name = sys.argv[1:4]
    prefix = "--prefix" in sys.argv[4:]
    data = open(data_name, "rb").read()
    first_free, number_free, num_rec, len_rec, _keys = struct.unpack_from("<iiiii", data, 0)
    free = set()
    n = first_free
    while n != -1:
        free.add(n)
        n = struct.unpack_from("<i", data, n * len_rec)[0]
    rows = []
    for r in range(1, num_rec + 1):
        if r in free:
            continue
        rec = data[r * len_rec:(r + 1) * len_rec]
        ico = rec[4:12].decode("cp1250")
        obrat, pocet = struct.unpack_from("<ii", rec, 32)
        rows.append((ico, r, obrat, pocet))
    rows.sort()
    expected = [(r, ico, obrat, pocet) for ico, r, obrat, pocet in rows if obrat < 0 or pocet > 100]
    raw = open(err_name, "rb").read()
    if len(raw) % 4:
        print("FAULT error file length %d" % len(raw))
        return 1
    got = list(struct.unpack("<%di" % (len(raw) // 4), raw))
    want = [e[0] for e in expected]
    if prefix:
        if got != want[:len(got)] or not got or len(got) == len(want):
            print("FAULT error file %s is no proper prefix of %s" % (got[:10], want[:10]))
            return 1
    elif got != want:
        print("FAULT error file %s, expected %s" % (got[:20], want[:20]))
        return 1
    if prot_name != "-":
        lines = open(prot_name, "rb").read().decode("cp1250").split("\r\n")
        marks = []
        for line in lines:
            for head in ("Záporný obrat ", "Velký počet "):
                if line.startswith(head):
                    marks.append((head, line[len(head):]))
        want_marks = []
        for _r, ico, obrat, pocet in expected:
            if obrat < 0:
                want_marks.append(("Záporný obrat ", ico))
            if pocet > 100:
                want_marks.append(("Velký počet ", ico))
        if marks != want_marks:
            print("FAULT protocol names %s, expected %s" % (marks[:6], want_marks[:6]))
            return 1
        tail = [l for l in lines if l]
        if not tail or tail[-1] != "Konec kontroly dávky.":
            print("FAULT protocol ends with %r" % (tail[-1:] or ""))
            return 1
    print("OK %d" % len(got))
    return 0


sys.exit(main())
