// The B-tree keys: search, insertion with rotation into a neighbour before a
// split, deletion with redistribution or merge, and the walks.
#include <algorithm>

#include "db/btree.h"

namespace qvo {

namespace {

void MakeKey(const std::string& s, uint8_t* out) {
  size_t n = std::min<size_t>(s.size(), kMaxKeyLen);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, s.data(), n);
  std::memset(out + 1 + n, 0, kMaxKeyLen - n);
}

struct Bisect {
  bool found;
  int mid;
  int hi;
};

// The bisection of the engine: found when lo - hi >= 2; otherwise the gap
// lies behind item hi.
Bisect BisectPage(const TMemPage& pg, const uint8_t* s, int32_t r, bool tie) {
  int lo = 1, hi = pg.count, mid = 0;
  if (hi < 1) return {false, 0, 0};
  do {
    mid = (lo + hi) / 2;
    const TPageItem& it = pg.items[mid];
    int c = CompareKeys(s, it.key);
    if (c == 0 && tie) {
      int64_t d = int64_t(r) - int64_t(it.rec);
      c = d < 0 ? -1 : d > 0 ? 1 : 0;
    }
    if (c <= 0) hi = mid - 1;
    if (c >= 0) lo = mid + 1;
  } while (hi >= lo);
  return {lo - hi >= 2, mid, hi};
}

void CopyItems(TPageItem* dst, const TPageItem* src, int n) {
  if (n > 0) std::memmove(dst, src, size_t(n) * sizeof(TPageItem));
}

// ---- insertion ----

struct InsCtx {
  TFileBlock& fb;
  int key;
  TFileBlockKey& K;
  int32_t rec;
  uint8_t s[1 + kMaxKeyLen];
  bool dup = false;
  // The entries come in ascending order (an index built anew from sorted
  // keys): each one goes behind the last, so a page is looked at from its
  // end first and the rightmost pages are filled whole instead of halved.
  bool ascending = false;
};

// Bisect, except that an entry behind a page's last item (each entry of an
// ascending load) is placed by one comparison.
Bisect PlaceOnPage(const InsCtx& c, const TMemPage& pg) {
  if (c.ascending && pg.count >= 1) {
    const TPageItem& last = pg.items[pg.count];
    int cmp = CompareKeys(c.s, last.key);
    if (cmp == 0 && c.K.dups) cmp = c.rec < last.rec ? -1 : c.rec > last.rec ? 1 : 0;
    if (cmp > 0) return {false, pg.count, pg.count};
  }
  return BisectPage(pg, c.s, c.rec, c.K.dups);
}

// Edge: the page is the rightmost of its level and the entry goes behind its
// last item. Only there does an ascending load split a full page at its end:
// anywhere else that would leave a page with one item inside the tree.
bool PlaceItem(InsCtx& c, PageRef& ref, PageRef* parent, int parentIdx, int i, bool edge, bool& grow,
               TPageItem& u) {
  TMemPage& pg = ref.pg();
  const int N = c.K.ItemsPerPage;
  if (pg.count < N) {
    if (!TouchPage(c.fb, ref)) return false;
    CopyItems(&pg.items[i + 2], &pg.items[i + 1], pg.count - i);
    pg.items[i + 1] = u;
    ++pg.count;
    grow = false;
    return true;
  }
  // The full page with U in its place: N + 1 items.
  TPageItem seq[2 * kMaxItems + 2];
  CopyItems(seq, &pg.items[1], i);
  seq[i] = u;
  CopyItems(seq + i + 1, &pg.items[i + 1], N - i);

  // An ascending load passes nothing to the left neighbour: that page is
  // full already, and moving items there would be undone by the next split.
  const bool appendAtEdge = c.ascending && edge && i == N;
  if (parent && !appendAtEdge) {
    TMemPage& par = parent->pg();
    bool right = parentIdx < par.count;
    int32_t nbNo = right ? par.items[parentIdx + 1].child : par.items[parentIdx - 1].child;
    PageRef nb = GetPage(c.fb, nbNo, c.key);
    if (!nb) return false;
    TMemPage& np = nb.pg();
    int m = np.count;
    if (m < N) {
      TPageItem all[2 * kMaxItems + 3];
      int t = 0;
      if (right) {
        CopyItems(all, seq, N + 1);
        t = N + 1;
        all[t] = par.items[parentIdx + 1];
        all[t++].child = np.items[0].child;
        CopyItems(all + t, &np.items[1], m);
        t += m;
      } else {
        CopyItems(all, &np.items[1], m);
        t = m;
        all[t] = par.items[parentIdx];
        all[t++].child = pg.items[0].child;
        CopyItems(all + t, seq, N + 1);
        t += N + 1;
      }
      if (!TouchPage(c.fb, ref) || !TouchPage(c.fb, nb) || !TouchPage(c.fb, *parent)) return false;
      int spread = N + m + 1;  // items left after one becomes the separator
      if (right) {
        int a = (spread + 1) / 2;
        CopyItems(&pg.items[1], all, a);
        pg.count = uint16_t(a);
        TPageItem sep = all[a];
        np.items[0].child = sep.child;
        CopyItems(&np.items[1], all + a + 1, t - a - 1);
        np.count = uint16_t(t - a - 1);
        sep.child = nbNo;
        par.items[parentIdx + 1] = sep;
      } else {
        int f = spread / 2;
        CopyItems(&np.items[1], all, f);
        np.count = uint16_t(f);
        TPageItem sep = all[f];
        pg.items[0].child = sep.child;
        CopyItems(&pg.items[1], all + f + 1, t - f - 1);
        pg.count = uint16_t(t - f - 1);
        sep.child = ref.number();
        par.items[parentIdx] = sep;
      }
      grow = false;
      return true;
    }
  }

  // Split: this page keeps n items, the middle one travels up, the new page
  // takes the rest. An ascending load splits only the rightmost page at its
  // end: the page stays full and the new one starts with the newest entry,
  // as the entries after it go there too.
  int32_t bn = 0;
  PageRef b = NewPage(c.fb, c.key, bn);
  if (!b) return false;
  if (!TouchPage(c.fb, ref) || !TouchPage(c.fb, b)) return false;
  const int n = appendAtEdge && N >= 2 ? N - 1 : N / 2;
  CopyItems(&pg.items[1], seq, n);
  pg.count = uint16_t(n);
  TPageItem v = seq[n];
  TMemPage& bp = b.pg();
  bp.items[0] = TPageItem{};
  bp.items[0].child = v.child;
  CopyItems(&bp.items[1], seq + n + 1, N - n);
  bp.count = uint16_t(N - n);
  v.child = bn;
  u = v;
  grow = true;
  return true;
}

// Whether adding C's entry to a tree whose leaves lie at the deepest level
// would split the root into a ninth level: every page on the path is full,
// and no level below the root can pass an item to the neighbour that
// PlaceItem would choose. Reads pages only; changes nothing.
bool WouldOutgrow(InsCtx& c, bool& failed) {
  failed = false;
  const int N = c.K.ItemsPerPage;
  int32_t pages[kMaxHeight + 1] = {};
  int hi[kMaxHeight + 1] = {};
  bool edge[kMaxHeight + 1] = {};  // as PlaceItem's Edge
  int32_t p = c.K.RootPage;
  int depth = 0;
  while (p != 0 && depth < kMaxHeight) {
    PageRef ref = GetPage(c.fb, p, c.key);
    if (!ref) {
      failed = true;
      return false;
    }
    ++depth;
    pages[depth] = p;
    Bisect b = PlaceOnPage(c, ref.pg());
    hi[depth] = b.hi;
    edge[depth] = (depth == 1 || edge[depth - 1]) && b.hi == ref.pg().count;
    p = ref.pg().items[b.hi].child;
  }
  for (int level = depth; level >= 1; --level) {
    PageRef ref = GetPage(c.fb, pages[level], c.key);
    if (!ref) {
      failed = true;
      return false;
    }
    if (ref.pg().count < N) return false;
    if (level == 1) return true;
    PageRef par = GetPage(c.fb, pages[level - 1], c.key);
    if (!par) {
      failed = true;
      return false;
    }
    const int idx = hi[level - 1];
    const bool right = idx < par.pg().count;
    // An ascending load passes nothing to the left of the rightmost page.
    if (c.ascending && edge[level]) continue;
    const int32_t nbNo = right ? par.pg().items[idx + 1].child : par.pg().items[idx - 1].child;
    PageRef nb = GetPage(c.fb, nbNo, c.key);
    if (!nb) {
      failed = true;
      return false;
    }
    if (nb.pg().count < N) return false;
  }
  return false;
}

// Edge: page P is the rightmost of its level.
bool InsertRec(InsCtx& c, int32_t p, int depth, PageRef* parent, int parentIdx, bool edge, bool& grow,
               TPageItem& u) {
  if (depth > kMaxHeight) {
    BTFail(10170);
    return false;
  }
  PageRef ref = GetPage(c.fb, p, c.key);
  if (!ref) return false;
  Bisect b = PlaceOnPage(c, ref.pg());
  if (b.found) {
    c.dup = true;
    grow = false;
    return true;
  }
  int i = b.hi;
  edge = edge && i == ref.pg().count;
  int32_t child = ref.pg().items[i].child;
  if (child == 0) {
    // A leaf at the deepest level: refuse an entry that would add a level
    // before anything changes (the tree could not be searched any more).
    if (depth == kMaxHeight) {
      bool failed = false;
      if (WouldOutgrow(c, failed)) BTFail(kCodeTreeTooDeep);
      if (failed || !BTStatus.ok) return false;
    }
    u.rec = c.rec;
    u.child = 0;
    std::memcpy(u.key, c.s, sizeof u.key);
    grow = true;
  } else {
    if (!InsertRec(c, child, depth + 1, &ref, i, edge, grow, u)) return false;
    if (!grow) return true;
  }
  return PlaceItem(c, ref, parent, parentIdx, i, edge, grow, u);
}

// ---- deletion ----

struct DelCtx {
  TFileBlock& fb;
  int key;
  TFileBlockKey& K;
  int32_t rec;
  uint8_t s[1 + kMaxKeyLen];
  bool found = false;
};

// The child at position S of page C has fewer than n items: borrow from a
// neighbour or merge with it.
bool Underflow(DelCtx& c, PageRef& cref, int s, bool& h) {
  TMemPage& cp = cref.pg();
  const int N = c.K.ItemsPerPage, n = N / 2;
  int mc = cp.count;
  int32_t aNo = cp.items[s].child;
  PageRef aref = GetPage(c.fb, aNo, c.key);
  if (!aref) return false;
  TMemPage& a = aref.pg();
  int ma = a.count;
  bool right = s < mc;
  int32_t bNo = right ? cp.items[s + 1].child : cp.items[s - 1].child;
  PageRef bref = GetPage(c.fb, bNo, c.key);
  if (!bref) return false;
  TMemPage& b = bref.pg();
  int mb = b.count;
  int k = (mb - n + 1) / 2;
  if (k < 0) k = 0;
  if ((k > 0 && ma + k > N) || (k == 0 && ma + 1 + mb > N)) {
    BTFail(10170);
    return false;
  }
  if (!TouchPage(c.fb, aref) || !TouchPage(c.fb, bref) || !TouchPage(c.fb, cref)) return false;
  if (right) {
    a.items[ma + 1] = cp.items[s + 1];
    a.items[ma + 1].child = b.items[0].child;
    if (k > 0) {
      CopyItems(&a.items[ma + 2], &b.items[1], k - 1);
      TPageItem sep = b.items[k];
      b.items[0].child = sep.child;
      sep.child = bNo;
      cp.items[s + 1] = sep;
      CopyItems(&b.items[1], &b.items[k + 1], mb - k);
      b.count = uint16_t(mb - k);
      a.count = uint16_t(ma + k);
      h = false;
    } else {
      CopyItems(&a.items[ma + 2], &b.items[1], mb);
      a.count = uint16_t(ma + 1 + mb);
      CopyItems(&cp.items[s + 1], &cp.items[s + 2], mc - s - 1);
      cp.count = uint16_t(mc - 1);
      h = cp.count < n;
      ReleasePage(c.fb, bref);
      if (!BTStatus.ok) return false;
    }
  } else {
    if (k > 0) {
      CopyItems(&a.items[1 + k], &a.items[1], ma);
      a.items[k] = cp.items[s];
      a.items[k].child = a.items[0].child;
      CopyItems(&a.items[1], &b.items[mb - k + 2], k - 1);
      TPageItem sep = b.items[mb - k + 1];
      a.items[0].child = sep.child;
      sep.child = aNo;
      cp.items[s] = sep;
      b.count = uint16_t(mb - k);
      a.count = uint16_t(ma + k);
      h = false;
    } else {
      b.items[mb + 1] = cp.items[s];
      b.items[mb + 1].child = a.items[0].child;
      CopyItems(&b.items[mb + 2], &a.items[1], ma);
      b.count = uint16_t(mb + 1 + ma);
      cp.count = uint16_t(mc - 1);
      h = cp.count < n;
      ReleasePage(c.fb, aref);
      if (!BTStatus.ok) return false;
    }
  }
  return true;
}

// Replaces item R of page A by its predecessor, the last item of the
// rightmost leaf below page P.
bool DelPred(DelCtx& c, int32_t p, int depth, PageRef& aref, int R, bool& h) {
  if (depth > kMaxHeight) {
    BTFail(10170);
    return false;
  }
  PageRef ref = GetPage(c.fb, p, c.key);
  if (!ref) return false;
  TMemPage& pg = ref.pg();
  int k = pg.count;
  int32_t q = pg.items[k].child;
  if (q != 0) {
    if (!DelPred(c, q, depth + 1, aref, R, h)) return false;
    if (h) return Underflow(c, ref, pg.count, h);
    return true;
  }
  if (!TouchPage(c.fb, ref) || !TouchPage(c.fb, aref)) return false;
  TPageItem pred = pg.items[k];
  pred.child = aref.pg().items[R].child;
  aref.pg().items[R] = pred;
  --pg.count;
  h = pg.count < c.K.ItemsPerPage / 2;
  return true;
}

bool DeleteRec(DelCtx& c, int32_t p, int depth, bool& h) {
  if (depth > kMaxHeight) {
    BTFail(10170);
    return false;
  }
  PageRef ref = GetPage(c.fb, p, c.key);
  if (!ref) return false;
  TMemPage& pg = ref.pg();
  Bisect b = BisectPage(pg, c.s, c.rec, c.K.dups);
  if (b.found) {
    c.found = true;
    int mid = b.mid;
    int32_t q = pg.items[mid - 1].child;
    if (q == 0) {
      if (!TouchPage(c.fb, ref)) return false;
      CopyItems(&pg.items[mid], &pg.items[mid + 1], pg.count - mid);
      --pg.count;
      h = pg.count < c.K.ItemsPerPage / 2;
      return true;
    }
    if (!DelPred(c, q, depth + 1, ref, mid, h)) return false;
    if (h) return Underflow(c, ref, mid - 1, h);
    return true;
  }
  int32_t q = pg.items[b.hi].child;
  if (q == 0) {
    h = false;
    return true;
  }
  if (!DeleteRec(c, q, depth + 1, h)) return false;
  if (h) return Underflow(c, ref, b.hi, h);
  return true;
}

// ---- walks ----

// Pushes P and the levels below it along the left (or right) edge.
bool DescendEdge(TFileBlock& fb, int key, int32_t p, bool leftmost) {
  TFileBlockKey& K = fb.keys[size_t(key)];
  for (;;) {
    if (K.depth >= kMaxHeight) {
      BTFail(10170);
      return false;
    }
    PageRef ref = GetPage(fb, p, key);
    if (!ref) return false;
    TMemPage& pg = ref.pg();
    ++K.depth;
    K.path[K.depth].page = p;
    int32_t c;
    if (leftmost) {
      K.path[K.depth].item = 0;
      c = pg.items[0].child;
      if (c == 0) {
        K.path[K.depth].item = 1;
        return true;
      }
    } else {
      K.path[K.depth].item = uint8_t(pg.count);
      c = pg.items[pg.count].child;
      if (c == 0) return true;
    }
    p = c;
  }
}

bool Current(TFileBlock& fb, int key, int32_t& rec, std::string& s) {
  TFileBlockKey& K = fb.keys[size_t(key)];
  PageRef ref = GetPage(fb, K.path[K.depth].page, key);
  if (!ref) return false;
  int i = K.path[K.depth].item;
  if (i < 1 || i > ref.pg().count) {
    BTFail(10170);
    return false;
  }
  const TPageItem& it = ref.pg().items[i];
  rec = it.rec;
  const char* kb = reinterpret_cast<const char*>(it.key) + 1;
  if (s.size() != it.key[0] || std::memcmp(s.data(), kb, it.key[0]) != 0) s.assign(kb, it.key[0]);
  K.positionValid = true;
  return true;
}

void Invalidate(TFileBlockKey& K) {
  K.positionValid = false;
  K.depth = 0;
}

void StepRight(TFileBlock& fb, int key, int32_t& rec, std::string& s) {
  TFileBlockKey& K = fb.keys[size_t(key)];
  if (K.depth == 0) {
    if (K.RootPage == 0) {
      K.positionValid = true;
      BTFail(10250);
      return;
    }
    if (!DescendEdge(fb, key, K.RootPage, true)) return Invalidate(K);
    if (!Current(fb, key, rec, s)) Invalidate(K);
    return;
  }
  PageRef ref = GetPage(fb, K.path[K.depth].page, key);
  if (!ref) return Invalidate(K);
  int i = K.path[K.depth].item;
  if (i > ref.pg().count) {
    BTFail(10170);
    return Invalidate(K);
  }
  int32_t child = ref.pg().items[i].child;
  if (child != 0) {
    ref.reset();
    if (!DescendEdge(fb, key, child, true)) return Invalidate(K);
  } else if (i < ref.pg().count) {
    K.path[K.depth].item = uint8_t(i + 1);
  } else {
    ref.reset();
    for (;;) {
      --K.depth;
      if (K.depth == 0) {
        K.positionValid = true;
        BTFail(10250);
        return;
      }
      PageRef up = GetPage(fb, K.path[K.depth].page, key);
      if (!up) return Invalidate(K);
      if (K.path[K.depth].item < up.pg().count) {
        ++K.path[K.depth].item;
        break;
      }
    }
  }
  if (!Current(fb, key, rec, s)) Invalidate(K);
}

void StepLeft(TFileBlock& fb, int key, int32_t& rec, std::string& s) {
  TFileBlockKey& K = fb.keys[size_t(key)];
  if (K.depth == 0) {
    if (K.RootPage == 0) {
      K.positionValid = true;
      BTFail(10260);
      return;
    }
    if (!DescendEdge(fb, key, K.RootPage, false)) return Invalidate(K);
    if (!Current(fb, key, rec, s)) Invalidate(K);
    return;
  }
  PageRef ref = GetPage(fb, K.path[K.depth].page, key);
  if (!ref) return Invalidate(K);
  int i = K.path[K.depth].item;
  if (i > ref.pg().count) {
    BTFail(10170);
    return Invalidate(K);
  }
  int32_t child = i >= 1 ? ref.pg().items[i - 1].child : 0;
  if (child != 0) {
    K.path[K.depth].item = uint8_t(i - 1);
    ref.reset();
    if (!DescendEdge(fb, key, child, false)) return Invalidate(K);
  } else if (i > 1) {
    K.path[K.depth].item = uint8_t(i - 1);
  } else {
    ref.reset();
    K.path[K.depth].item = 0;
    while (K.depth > 0 && K.path[K.depth].item == 0) --K.depth;
    if (K.depth == 0) {
      K.positionValid = true;
      BTFail(10260);
      return;
    }
  }
  if (!Current(fb, key, rec, s)) Invalidate(K);
}

}  // namespace

bool SearchKey(TFileBlock& fb, int key, const std::string& str, int32_t& rec) {
  TFileBlockKey& K = fb.keys[size_t(key)];
  Invalidate(K);
  uint8_t s[1 + kMaxKeyLen];
  MakeKey(str, s);
  int32_t p = K.RootPage;
  while (p != 0) {
    if (K.depth >= kMaxHeight) {
      BTFail(10170);
      Invalidate(K);
      return false;
    }
    ++K.depth;
    K.path[K.depth].page = p;
    PageRef ref = GetPage(fb, p, key);
    if (!ref) {
      Invalidate(K);
      return false;
    }
    Bisect b = BisectPage(ref.pg(), s, rec, K.dups);
    if (b.found) {
      rec = ref.pg().items[b.mid].rec;
      K.path[K.depth].item = uint8_t(b.mid);
      K.positionValid = true;
      return true;
    }
    K.path[K.depth].item = uint8_t(b.hi);
    p = ref.pg().items[b.hi].child;
  }
  while (K.depth > 0 && K.path[K.depth].item == 0) --K.depth;
  K.positionValid = true;
  return false;
}

bool InsertKey(TFileBlock& fb, int key, int32_t rec, const std::string& str, bool ascending) {
  TFileBlockKey& K = fb.keys[size_t(key)];
  Invalidate(K);
  InsCtx c{fb, key, K, rec, {}};
  c.ascending = ascending;
  MakeKey(str, c.s);
  bool grow = false;
  TPageItem u{};
  if (K.RootPage == 0) {
    u.rec = rec;
    u.child = 0;
    std::memcpy(u.key, c.s, sizeof u.key);
    grow = true;
  } else if (!InsertRec(c, K.RootPage, 1, nullptr, 0, true, grow, u)) {
    return false;
  }
  if (c.dup) return false;
  if (grow) {
    int32_t rn = 0;
    PageRef r = NewPage(fb, key, rn);
    if (!r) return false;
    if (!TouchPage(fb, r)) return false;
    TMemPage& rp = r.pg();
    rp.count = 1;
    rp.items[0] = TPageItem{};
    rp.items[0].child = K.RootPage;
    rp.items[1] = u;
    if (!TouchHeader(fb, key)) return false;
    K.RootPage = rn;
  }
  if (!TouchHeader(fb, key)) return false;
  ++K.NumKeys;
  return true;
}

bool BalanceRightEdge(TFileBlock& fb, int key) {
  TFileBlockKey& K = fb.keys[size_t(key)];
  Invalidate(K);
  const int N = K.ItemsPerPage, half = N / 2;
  int32_t path[kMaxHeight + 1] = {};  // the rightmost page of each level, the root first
  int depth = 0;
  for (int32_t p = K.RootPage; p != 0 && depth <= kMaxHeight;) {
    PageRef ref = GetPage(fb, p, key);
    if (!ref) return false;
    path[depth++] = p;
    p = ref.pg().items[ref.pg().count].child;
  }
  // From the leaves up: a merge takes an item from the page above, which is
  // put right after.
  for (int d = depth - 1; d >= 1; --d) {
    PageRef q = GetPage(fb, path[d - 1], key);
    if (!q) return false;
    PageRef pr = GetPage(fb, path[d], key);
    if (!pr) return false;
    TMemPage& qp = q.pg();
    TMemPage& pp = pr.pg();
    if (pp.count >= half || qp.count < 1) continue;
    const int32_t leftNo = qp.items[qp.count - 1].child;
    PageRef sr = GetPage(fb, leftNo, key);
    if (!sr) return false;
    TMemPage& sp = sr.pg();
    // The left page's items, the separator, this page's items.
    TPageItem all[2 * kMaxItems + 3];
    int t = sp.count;
    CopyItems(all, &sp.items[1], t);
    all[t] = qp.items[qp.count];
    all[t++].child = pp.items[0].child;
    CopyItems(all + t, &pp.items[1], pp.count);
    t += pp.count;
    if (!TouchPage(fb, q) || !TouchPage(fb, sr) || !TouchPage(fb, pr)) return false;
    if (t <= N) {
      CopyItems(&sp.items[1], all, t);
      sp.count = uint16_t(t);
      --qp.count;
      ReleasePage(fb, pr);
      if (!BTStatus.ok) return false;
      continue;
    }
    const int a = t / 2;
    CopyItems(&sp.items[1], all, a);
    sp.count = uint16_t(a);
    TPageItem sep = all[a];
    pp.items[0].child = sep.child;
    CopyItems(&pp.items[1], all + a + 1, t - a - 1);
    pp.count = uint16_t(t - a - 1);
    sep.child = path[d];
    qp.items[qp.count] = sep;
  }
  if (depth > 1) {
    PageRef r = GetPage(fb, K.RootPage, key);
    if (!r) return false;
    if (r.pg().count == 0) {
      const int32_t newRoot = r.pg().items[0].child;
      if (!TouchHeader(fb, key)) return false;
      ReleasePage(fb, r);
      if (!BTStatus.ok) return false;
      K.RootPage = newRoot;
    }
  }
  return true;
}

bool DeleteKey(TFileBlock& fb, int key, int32_t rec, const std::string& str) {
  TFileBlockKey& K = fb.keys[size_t(key)];
  Invalidate(K);
  if (K.RootPage == 0) return false;
  DelCtx c{fb, key, K, rec, {}};
  MakeKey(str, c.s);
  bool h = false;
  if (!DeleteRec(c, K.RootPage, 1, h)) return false;
  if (!c.found) return false;
  if (h) {
    PageRef r = GetPage(fb, K.RootPage, key);
    if (!r) return false;
    if (r.pg().count == 0) {
      int32_t newRoot = r.pg().items[0].child;
      if (!TouchHeader(fb, key)) return false;
      ReleasePage(fb, r);
      if (!BTStatus.ok) return false;
      K.RootPage = newRoot;
    }
  }
  if (!TouchHeader(fb, key)) return false;
  --K.NumKeys;
  return true;
}

void NextKey(TFileBlock& fb, int key, int32_t& rec, std::string& s) {
  TFileBlockKey& K = fb.keys[size_t(key)];
  if (!K.positionValid) {
    SearchKey(fb, key, s, rec);
    if (!BTStatus.ok) return;
  }
  StepRight(fb, key, rec, s);
}

void FindKeyAndRef(TFileBlock& fb, int key, int32_t& rec, std::string& s, int direction) {
  TFileBlockKey& K = fb.keys[size_t(key)];
  int32_t r = rec;
  bool found = SearchKey(fb, key, s, r);
  if (!BTStatus.ok) return;
  if (found) {
    rec = r;
    return;
  }
  if (direction > 0) {
    StepRight(fb, key, rec, s);
  } else if (direction < 0) {
    if (K.depth == 0) {
      BTFail(10260);
      return;
    }
    if (!Current(fb, key, rec, s)) Invalidate(K);
  } else {
    BTFail(10270);
  }
}

void PrevKey(TFileBlock& fb, int key, int32_t& rec, std::string& s) {
  TFileBlockKey& K = fb.keys[size_t(key)];
  if (!K.positionValid) {
    int32_t r = rec;
    std::string t = s;
    FindKeyAndRef(fb, key, r, t, 0);
    if (BTStatus.code == 10270) {
      BTResetStatus();
      FindKeyAndRef(fb, key, rec, s, -1);
      return;
    }
    if (!BTStatus.ok) return;
  }
  StepLeft(fb, key, rec, s);
}

void SearchKeyGE(TFileBlock& fb, int key, int32_t& rec, std::string& s) {
  rec = 0;
  bool found = SearchKey(fb, key, s, rec);
  if (BTStatus.ok && !found) StepRight(fb, key, rec, s);
  if (!BTStatus.ok && (BTStatus.code == 0 || (BTStatus.code >= 10200 && BTStatus.code <= 10299))) BTFail(10210);
}

bool KeyExists(TFileBlock& fb, int key, int32_t rec, const std::string& str) {
  TFileBlockKey& K = fb.keys[size_t(key)];
  uint8_t s[1 + kMaxKeyLen];
  MakeKey(str, s);
  bool tie = rec != 0 && K.dups;
  int32_t p = K.RootPage;
  int depth = 0;
  while (p != 0) {
    if (++depth > kMaxHeight) {
      BTFail(10170);
      return false;
    }
    PageRef ref = GetPage(fb, p, key);
    if (!ref) return false;
    Bisect b = BisectPage(ref.pg(), s, rec, tie);
    if (b.found) return true;
    p = ref.pg().items[b.hi].child;
  }
  return false;
}

}  // namespace qvo
