"""Independent reader of the engine's data file (.tk3) and index file (.tkx).

Usage: tkcheck.py DATA INDEX [--dump]

Checks the data header and the free chain of records, the key headers, the
free chains of pages, every page of every key (item count, key order,
duplicates ordered by record number, uniform leaf depth, separators) and the
entry counts. Prints "OK" and, with --dump, every key's entries in order as
"key<TAB>hex<TAB>record". Exits 1 with a message on the first fault.
"""
import struct
import sys


def fail(msg):
    print("FAULT: " + msg)
    sys.exit(1)


def i32(b, o):
    return struct.unpack_from("<i", b, o)[0]


def main():
    data_name, index_name = sys.argv[1], sys.argv[2]
    dump = "--dump" in sys.argv[3:]
    data = open(data_name, "rb").read()
    if len(data) < 21:
        fail("data file shorter than its header")
    first_free, number_free, num_rec, len_rec, key_count = struct.unpack_from("<iiiii", data, 0)
    mark = data[20]
    if len_rec < 21:
        fail("record length %d" % len_rec)
    if mark not in (0, 1):
        fail("update mark %d" % mark)
    if any(data[21:len_rec]):
        fail("header record not zero behind the header")
    if len(data) < (num_rec + 1) * len_rec:
        fail("data file holds fewer than NumRec records")
    if not 0 <= key_count <= 20:
        fail("key count %d" % key_count)
    # Free chain of records.
    seen = set()
    n = first_free
    while n != -1:
        if not 1 <= n <= num_rec or n in seen:
            fail("record free chain breaks at %d" % n)
        seen.add(n)
        n = i32(data, n * len_rec)
    if len(seen) != number_free:
        fail("record free chain has %d slots, header says %d" % (len(seen), number_free))
    for r in range(1, num_rec + 1):
        if r not in seen and i32(data, r * len_rec) != 0:
            fail("live record %d does not start with 4 zero bytes" % r)
    print("DATA %d %d %d %d %d" % (num_rec, number_free, len_rec, key_count, mark))
    if key_count == 0:
        print("OK")
        return

    idx = open(index_name, "rb").read()
    keys = []
    base = 0
    for k in range(key_count):
        h = idx[base:base + 28]
        if len(h) < 28:
            fail("key %d header beyond the end" % (k + 1))
        ff, nf, npg, plen, root = struct.unpack_from("<iiiii", h, 0)
        dups = h[20]
        numkeys = i32(h, 22)
        ipp = struct.unpack_from("<H", h, 26)[0] or 62
        if ipp != 62:
            fail("key %d items per page %d" % (k + 1, ipp))
        if (plen - 6) % ipp:
            fail("key %d page length %d" % (k + 1, plen))
        keylen = (plen - 6) // ipp - 9
        if not 1 <= keylen <= 40 or plen != 62 * keylen + 564:
            fail("key %d key length %d" % (k + 1, keylen))
        keys.append(dict(ff=ff, nf=nf, npg=npg, plen=plen, root=root, dups=dups,
                         numkeys=numkeys, ipp=ipp, keylen=keylen, base=base))
        base += plen
    setlen = base
    # Set 0: headers, the rest zero.
    for k in keys:
        if any(idx[k["base"] + 28:k["base"] + k["plen"]]):
            fail("set 0 not zero behind a key header")
    if len(idx) % setlen:
        fail("index length %d not a multiple of the set length %d" % (len(idx), setlen))
    sets = len(idx) // setlen - 1
    for ki, k in enumerate(keys, 1):
        if k["npg"] > sets:
            fail("key %d uses %d pages, file holds %d sets" % (ki, k["npg"], sets))

        def page_off(p):
            return p * setlen + k["base"]

        free = set()
        n = k["ff"]
        while n != -1:
            if not 1 <= n <= k["npg"] or n in free:
                fail("key %d page free chain breaks at %d" % (ki, n))
            free.add(n)
            n = i32(idx, page_off(n))
        if len(free) != k["nf"]:
            fail("key %d free chain %d pages, header %d" % (ki, len(free), k["nf"]))
        stride = k["keylen"] + 9
        half = k["ipp"] // 2
        used = set()
        entries = []
        leaf_depths = set()

        def cmp_item(a, b):
            if a[0] != b[0]:
                return -1 if a[0] < b[0] else 1
            if k["dups"]:
                return (a[1] > b[1]) - (a[1] < b[1])
            return 0

        def walk(p, depth, lo, hi):
            if depth > 8:
                fail("key %d deeper than 8 levels" % ki)
            if not 1 <= p <= k["npg"] or p in used or p in free:
                fail("key %d page %d reached twice, free or out of range" % (ki, p))
            used.add(p)
            o = page_off(p)
            cnt = struct.unpack_from("<H", idx, o)[0]
            left = i32(idx, o + 2)
            if not 1 <= cnt <= k["ipp"]:
                fail("key %d page %d count %d" % (ki, p, cnt))
            if p != k["root"] and cnt < half:
                fail("key %d page %d holds %d items, below %d" % (ki, p, cnt, half))
            items = []
            for i in range(cnt):
                io = o + 6 + i * stride
                rec, child = struct.unpack_from("<ii", idx, io)
                ln = idx[io + 8]
                if ln > k["keylen"]:
                    fail("key %d page %d item %d length %d" % (ki, p, i + 1, ln))
                kb = bytes(idx[io + 9:io + 9 + ln])
                if any(idx[io + 9 + ln:io + 9 + k["keylen"]]):
                    fail("key %d page %d item %d not zero behind the key" % (ki, p, i + 1))
                items.append((kb, rec, child))
            leaf = left == 0
            for it in items:
                if (it[2] == 0) != leaf:
                    fail("key %d page %d mixes leaf and inner items" % (ki, p))
            for a, b in zip(items, items[1:]):
                if cmp_item(a, b) >= 0:
                    fail("key %d page %d items out of order" % (ki, p))
            if lo is not None and cmp_item(lo, items[0]) >= 0:
                fail("key %d page %d below its separator" % (ki, p))
            if hi is not None and cmp_item(items[-1], hi) >= 0:
                fail("key %d page %d above its separator" % (ki, p))
            if leaf:
                leaf_depths.add(depth)
                entries.extend(items)
                return
            walk(left, depth + 1, lo, items[0])
            for i, it in enumerate(items):
                entries.append(it)
                walk(it[2], depth + 1, it, items[i + 1] if i + 1 < cnt else hi)

        if k["root"]:
            walk(k["root"], 1, None, None)
        if len(leaf_depths) > 1:
            fail("key %d leaves at depths %s" % (ki, sorted(leaf_depths)))
        if len(entries) != k["numkeys"]:
            fail("key %d holds %d entries, header says %d" % (ki, len(entries), k["numkeys"]))
        lost = set(range(1, k["npg"] + 1)) - used - free
        if lost:
            fail("key %d pages neither used nor free: %s" % (ki, sorted(lost)[:10]))
        print("KEY %d %d %d %d" % (ki, len(entries), k["npg"], k["nf"]))
        if dump:
            for kb, rec, _ in entries:
                print("%d\t%s\t%d" % (ki, kb.hex(), rec))
    print("OK")


main()
