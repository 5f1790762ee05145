# Writes the 23-character exponent form and the constant form of random
# doubles (O), singles (S) and 6-byte reals (R), computed with exact decimal
# arithmetic: one line per value, "kind hex-bytes|exponent form|constant form".
import random
import struct
import sys
from decimal import Decimal, ROUND_HALF_UP, getcontext

getcontext().prec = 2000


def real48_decode(b):
    if b[0] == 0:
        return Decimal(0)
    mant = int.from_bytes(b[1:6], 'little') & ((1 << 39) - 1)
    neg = b[5] & 0x80
    v = (Decimal((1 << 39) + mant) / Decimal(1 << 39)) * (Decimal(2) ** (b[0] - 129))
    return -v if neg else v


def real48_from_float(x):
    # nearest 6-byte real, ties to even; None beyond the range
    if x == 0:
        return bytes(6)
    from fractions import Fraction
    f = Fraction(abs(x))
    e = 0
    while f >= 2:
        f /= 2
        e += 1
    while f < 1:
        f *= 2
        e -= 1
    m = (f - 1) * (1 << 39)
    mi = int(m)
    r = m - mi
    if r > Fraction(1, 2) or (r == Fraction(1, 2) and mi & 1):
        mi += 1
    if mi == 1 << 39:
        mi = 0
        e += 1
    if e + 129 < 1:
        return bytes(6)
    if e + 129 > 255:
        return None
    b = bytearray([e + 129]) + mi.to_bytes(5, 'little')
    if x < 0:
        b[5] |= 0x80
    return bytes(b)


def exp_form(d, frac=14):
    if d == 0:
        return ' 0.' + '0' * frac + 'E+0000'
    sign = '-' if d < 0 else ' '
    a = abs(d)
    e = a.adjusted()
    unit = Decimal(1).scaleb(-frac)
    q = a.scaleb(-e).quantize(unit, rounding=ROUND_HALF_UP)
    if q >= 10:
        e += 1
        q = a.scaleb(-e).quantize(unit, rounding=ROUND_HALF_UP)
    return sign + format(q, 'f') + 'E' + ('-' if e < 0 else '+') + '%04d' % abs(e)


def fixed(d, decimals):
    q = d.quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    s = format(q, 'f')
    if q == 0 and s.startswith('-'):
        s = s[1:]
    return s


def clean_runs(t):
    p = t.find('.')
    if p < 0:
        return t
    z = t.find('00000')
    if z > p:
        t = t[:z]
    q = t.find('99999')
    if q > p:
        t = fixed(Decimal(t), q - p - 1).strip()
    return t


def short_exp(d):
    t = exp_form(d).strip()
    e = t.index('E')
    p = t.index('.')
    end = e
    while end > p + 2 and t[end - 1] == '0':
        end -= 1
    return t[:end] + t[e:]


def in_kind(y, kind):
    if kind == 'O':
        return Decimal(y)
    if kind == 'S':
        try:
            return Decimal(struct.unpack('<f', struct.pack('<f', y))[0])
        except OverflowError:
            return Decimal(y)
    b = real48_from_float(y)
    return real48_decode(b) if b is not None else Decimal(y)


def constant(d, kind):
    if d == 0:
        return '0'
    if abs(d) > Decimal('1e10') or abs(d) < Decimal('1e-10'):
        return short_exp(d)
    t = fixed(d, 20)
    if '.' in t:
        t = t.rstrip('0')
    t = clean_runs(t)
    y = in_kind(float(t), kind)
    if y != 0 and abs(1 - d / y) < Decimal('0.001'):
        if t.endswith('.'):
            t = t[:-1]
        return short_exp(d) if len(t) > 12 else t
    return short_exp(d)


def main():
    rnd = random.Random(int(sys.argv[1]))
    count = int(sys.argv[2])
    out = []
    for i in range(count):
        kind = 'OSR'[i % 3]
        scale = rnd.choice([rnd.uniform(-14, 14), rnd.uniform(-14, 14), rnd.uniform(-300, 300), rnd.randint(-3, 12)])
        x = rnd.choice([1, -1]) * 10 ** scale
        if rnd.random() < 0.2:
            x = float(round(x, rnd.randint(0, 4)))
        if kind == 'O':
            b = struct.pack('<d', x)
            d = Decimal(x)
        elif kind == 'S':
            try:
                b = struct.pack('<f', x)
            except OverflowError:
                b = struct.pack('<f', 1.5)
            d = Decimal(struct.unpack('<f', b)[0])
        else:
            b = real48_from_float(x)
            if b is None:
                b = real48_from_float(2.5)
            d = real48_decode(b)
        out.append('%s %s|%s|%s' % (kind, b.hex(), exp_form(d), constant(d, kind)))
    sys.stdout.write('\n'.join(out) + '\n')


main()
