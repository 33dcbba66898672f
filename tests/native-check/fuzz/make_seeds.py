#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: the documented edge cases of each module, in the input
layout its target reads, one file per case named after it (seed-*). Inputs that runs found, kept with
the fix of the module or of the target's model, live next to them as regress-* files, which this script
leaves alone.
Run from anywhere: python3 tests/native-check/fuzz/make_seeds.py"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode('latin-1')
    with open(os.path.join(folder, 'seed-' + name), 'wb') as f:
        f.write(data)


def size_byte(value):
    """The parameter byte that fuzz::pickSize reads as `value` (-8 to 55), or as an extreme."""
    extremes = {0x7FFFFFFF: 4, -0x80000000: 5, 1024: 6, 1023: 7, 255: 8, 256: 9, 64: 10, 63: 11}
    if -8 <= value <= 55:
        return (value + 8) << 2
    return (extremes[value] << 2) | 3


# ---- ovhost command line: the text after the program name ----
cmdline = {
    'no-arguments': '',
    'remote-alone': '-remote',
    'remote-upper': '/R machine client.dll',
    'unknown-option': '-x client.dll',
    'lone-dash': '-',
    'lone-slash-then-client': '/ client.dll',
    'word-after-client': 'client.dll word',
    'option-after-client': 'client.dll -verbose',
    'quoted-blank': '"my client.dll"',
    'empty-quoted': '""',
    'empty-quoted-then-client': '"" client.dll',
    'long-token': 'k' * 2000,
    'token-1023': 'a' * 1023,
    'token-1024': 'a' * 1024,
    'quoted-1025': '"' + 'q' * 1025 + '"',
    'quote-then-text': '"a b"c',
    'r-takes-break': '-r -break client.dll',
    'verbose': '-verbose client.dll',
    'rem-twice': '/rem one /REMOTE two c.dll',
    'tabs': '\t/break\tc.dll  ',
    'open-quote': '"open quote',
    'quote-inside': 'a"b c',
    'trailing-quote': 'c.dll "',
    'remote-at-end': '/verbose -r',
    'mixed-case': '-VERBOSE -Break -rEm m c',
    'program-quoted': '"C:\\prog dir\\ovhost.exe" -r m c.dll',
    'program-plain': 'ovhost.exe c.dll',
    'high-bytes': '/\xe9t\xe9 c',
}
for name, text in cmdline.items():
    write('cmdline', name, text)

# ---- backslash notation ----
escape = {
    'tab-x': '\\tx',
    'other-letter': '\\q',
    'blank': 'a b',
    'lone-backslash': '\\',
    'backslash-at-end': 'x\\',
    'two-backslashes': '\\\\',
    'every-escape': '\\ \\#\\+\\-\\M\\N\\P\\p\\_\\h\\n\\r\\i\\s\\t\\\\\\z',
    'every-code': '\x04\x05\x08\x09\x0a\x10\x11\x12\x13\x14\x15 \\x\x06\x0b',
    'long-plain': 'a' * 300,
    'blanks-127': ' ' * 127,
    'escape-at-253': 'a' * 253 + ' b',
    'escape-at-254': 'a' * 254 + ' b',
    'plain-255': 'a' * 255,
    'plain-256': 'a' * 256,
    'escapes-300': '\\t' * 300,
    'read-cut-at-255': 'b' * 254 + '\\tz',
    'high-bytes': '\x80\xff\\\xe9',
}
for name, text in escape.items():
    write('escape', name, text)

# ---- encodings: index byte, size, count, index, n, first, second, then a NUL b ----
ENC = {'roman': 0, 'sjis': 1, 'ksc': 2, 'big5': 3, 'gb': 4, 'below': 7, 'above': 8, 'far': 9}


def enc_seed(name, enc, a, b, size=0, count=0, index=0, n=0, first=0, second=0):
    head = bytes([ENC[enc], size_byte(size), size_byte(count), size_byte(index), size_byte(n), first, second])
    write('enc', name, head + a.encode('latin-1') + b'\0' + b.encode('latin-1'))


enc_seed('sjis-find-second-byte', 'sjis', '\x83\x5c\x41', 'x', first=0x5c)
enc_seed('sjis-trail-at-1', 'sjis', '\x83\x5c\x41', '', index=1)
enc_seed('sjis-trail-at-2', 'sjis', '\x83\x5c\x41', '', index=2)
enc_seed('sjis-copy-cut-char', 'sjis', '', '\x41\x83\x5c', size=3)
enc_seed('sjis-append-no-room', 'sjis', 'ab', '\x83\x5c', size=4)
for e in ('roman', 'sjis', 'ksc', 'big5', 'gb'):
    enc_seed('case-' + e, e, 'A', 'a', n=1)
enc_seed('sjis-no-fold-two-byte', 'sjis', '\x83\x41', '\x83\x61', n=2)
enc_seed('cut-negative', 'gb', 'abc', '', index=-1)
enc_seed('cut-past-end', 'ksc', '\xb0\xa1x', '', index=40)
enc_seed('lone-lead-at-end', 'big5', 'ab\xa4', '\xa4', size=4, count=1)
enc_seed('lead-without-trail', 'sjis', '\x81 x', '\x8c x', n=3)
enc_seed('big5-trail-backslash', 'big5', '\xa4\x5c\\', '\\', first=0x5c, index=2)
enc_seed('gb-trail-7f', 'gb', '\x81\x7f\x81', '\x81\x7f', size=3, count=3)
enc_seed('find-last-two-byte', 'sjis', '\x83\x5c\x83\x5c\x83', '\x83', first=0x83, second=0x5c)
enc_seed('ends-with-on-second-byte', 'sjis', 'a\x83\x5c', '\x5c', n=2)
enc_seed('append-part-cut-head', 'roman', 'abcdef', 'xy', size=4, count=5)
enc_seed('size-max', 'ksc', 'ab', '\xb0\xa1\xb0\xa1', size=0x7FFFFFFF, count=0x7FFFFFFF)
enc_seed('size-min', 'sjis', 'ab', 'cd', size=-0x80000000, count=-0x80000000)
enc_seed('index-out-of-range', 'far', '\x83\x5c', '\x5c', first=0x5c, index=1)
enc_seed('index-negative', 'below', 'AbC', 'aBc', n=3)
enc_seed('long', 'gb', '\xb0\xa1' * 600, '\xb0\xa1' * 300, size=1023, count=1024, index=1023, n=1024)
enc_seed('sort-two-byte-after-one', 'big5', '\xa4\x40', 'z', n=2)

# ---- paths: encoding byte, style byte, base byte, size byte, then text, base, home, value ----
PENC = {'roman': 0, 'sjis': 1, 'ksc': 2, 'big5': 3, 'gb': 4, 'out': 6}
BASE = {'none': 0, 'resolved': 1, 'text': 2, 'new': 3, 'untagged': 4}
AROUND = 0x21  # the size byte that fuzz::pickSize reads as the size it is given


def path_seed(name, text, base='', enc='roman', base_kind='none', style=0, size=None, home='', value='',
              normalize_base=True, relative_base=True):
    base_byte = BASE[base_kind] | (0 if normalize_base else 0x10) | (0x20 if relative_base else 0)
    head = bytes([PENC[enc], style + 1, base_byte, AROUND if size is None else size_byte(size)])
    write('paths', name, head + b'\0'.join(s.encode('latin-1') for s in (text, base, home, value)))


path_seed('normalize-dot', 'b\\.\\c', 'C:\\a')
path_seed('normalize-doubled', 'C:\\x//y\\\\z', 'D:\\q')
path_seed('normalize-server', '\\\\srv\\\\share\\f')
path_seed('normalize-leading-up', '..\\a', '', normalize_base=False)
path_seed('normalize-up-steps', 'C:\\a\\b\\..\\c', '', normalize_base=False)
path_seed('normalize-up-root', 'C:\\a\\..', 'C:\\..')
path_seed('normalize-up-alone', '\\..', 'a\\..')
path_seed('expand-defined', '$TMP\\x')
path_seed('expand-undefined', '$OVX_NONE\\x')
path_seed('expand-dollar-dot', 'a$.b')
path_seed('expand-home-empty', '~\\x')
path_seed('expand-home', '~\\x', home='C:\\Users\\me')
path_seed('expand-tilde-name', '~abc', home='C:\\h')
path_seed('expand-long', '$OVX_LONG\\$OVX_LONG', value='v')
path_seed('expand-fuzzed-value', 'C:\\$OVX_F\\$OVX_SHORT\\$OVX_EMPTY', value='\\\\x\\..')
path_seed('expand-home-1023', '~\\tail', home='H' * 1023)
path_seed('sjis-second-byte-backslash', 'C:\\a\x83\x5cb\\c', 'C:\\a\x83\x5c\\x', enc='sjis')
path_seed('sjis-expand-dbcs', '$OVX_DBCS\\x', enc='sjis')
path_seed('big5-lead-before-separator', '\xa4\\\\b\\..', enc='big5')
path_seed('gb-split-at-1022', 'C:\\' + '\xb0\xa1' * 520 + '\\f', enc='gb')
path_seed('is-root-backslash', '\\')
path_seed('is-root-drive', 'C:')
path_seed('is-root-drive-backslash', 'c:\\')
path_seed('is-root-not-deeper', 'C:\\a')
path_seed('is-root-not-digit', '1:')
path_seed('is-root-not-two', '\\\\')
path_seed('relative-case', 'C:\\a\\b', 'c:\\A\\x')
path_seed('relative-up', 'C:\\a\\b\\c.txt', 'C:\\a\\d\\e.doc')
path_seed('relative-down', 'C:\\a\\b\\c.txt', 'C:\\a\\x.doc')
path_seed('relative-other-drive', 'C:\\a\\b\\c.txt', 'D:\\x.doc')
path_seed('relative-unrooted', 'a\\b', 'C:\\x')
path_seed('from-platform-base', 'b.txt', 'C:\\a\\x.doc', base_kind='resolved')
path_seed('make-base-directory', 'b.txt', 'C:\\a\\x.doc', base_kind='resolved', style=0)
path_seed('server-base-refused', 'x', '\\\\srv\\share\\f', base_kind='resolved')
path_seed('portable-up-after-root', '<c>a<r>')
path_seed('portable-dot-components', 'C:\\a\\.\\b', base_kind='text', style=2)
path_seed('portable-escape', '<c>\\<x>')
path_seed('make-colon-style', 'C:\\a', style=3)
path_seed('make-style-5', 'C:\\a', style=5)
path_seed('make-style-minus-1', 'C:\\a', style=-1)
path_seed('parent-of-root', 'C:\\')
path_seed('parent-of-a', 'C:\\a')
for text, name in (('<r>x', 'portable'), ('../a', 'dotdot-slash'), ('a/b', 'slash'), ('a/b c', 'mixed'),
                   ('C:\\x', 'backslash'), ('x:y:z', 'colons'), ('name', 'plain')):
    path_seed('style-' + name, text)
path_seed('style-sjis-second-byte', '\x83\x5c', enc='sjis')
for text, name in (('<v>C:<c>a<c>b.txt', 'volume'), ('<v>C:<r><c>a', 'volume-root'), ('<r><c>a', 'root'),
                   ('<u><c>b', 'up'), ('<h>srv<c>x', 'host'), ('<r><u>', 'root-up'), ('<r>', 'root-alone'),
                   ('<v>C:<c>' + 'n' * 300, 'long-token'), ('<c>' + 'x' * 250 + '<c>' + 'y' * 250 + '<c>' + 'z' * 250 +
                                                        '<c>' + 'w' * 250 + '<c>' + 'v' * 30, 'past-1023'),
                   ('<c>a\\', 'escape-at-end'), ('<X>a<c>b', 'other-letter'), ('<c>a<1>b', 'not-a-token')):
    path_seed('portable-' + name, text)
path_seed('portable-sjis-escape-second-byte', '<c>\\\x83\x5c<c>b', enc='sjis')
path_seed('long-1023', 'C:\\' + 'p' * 1020)
path_seed('long-component-256', 'C:\\' + 'c' * 256 + '\\d', 'C:\\' + 'c' * 256 + '\\e')
path_seed('to-portable-1022', 'C:\\' + ('abc\\' * 255), base_kind='resolved')
path_seed('relative-deep', 'C:\\' + 'a\\' * 300, 'C:\\' + 'b\\' * 300 + 'f', relative_base=True)
path_seed('append-at-size', 'C:\\dir\\', 'component', size=12)
path_seed('append-after-colon', 'C:', 'x', size=8)
path_seed('relative-slash-and-backslash', 'a!/b(B', 'a!\\b(B')
path_seed('big5-trailing-second-byte-backslash', 'C:\\\xee\\\\', 'C:\\\xee\\\\', enc='big5')
path_seed('out-of-range-encoding', 'C:\\a\x83\x5c\\b', enc='out')

# ---- data model: three failure bytes, a property list, a tagged list, a quad list, then stores ----
CODE_INDEX = {-3: 0, 0: 1, 1000: 22}
CODE_INDEX.update({c: c + 1 for c in range(1, 21)})
NULL_ITEMS, HUGE = [0xFE], [0xFF]


def T(s):
    """A text: None for NULL."""
    if s is None:
        return [0]
    assert len(s) < 24
    return [(len(s) << 3) | 1] + [ord(c) for c in s]


def W(v):
    return [v & 0xFF, 0]


def V(code, *parts):
    out = [CODE_INDEX[code]]
    for p in parts:
        out += p
    return out


def L(n):
    assert n < 5
    return [n]


def P(num, name, value):
    """A property value: the first byte gives the number (0 when divisible by 3, else byte % 9) and
    whether a name follows (odd bytes)."""
    for b in range(1, 256):
        if (b % 3 == 0 if num == 0 else (b % 3 and b % 9 == num)) and (b % 2 == 1) == (name is not None):
            return [b] + (T(name) if name is not None else []) + value
    raise ValueError(num)


def props(*entries):
    return L(len(entries)) + [b for e in entries for b in e]


def api_seed(name, props_bytes=L(0), tagged=L(0), quads=L(0), stores=(), fail=(0, 0, 0), initial=0):
    data = list(fail) + props_bytes + tagged + quads + [initial]
    for op in stores:
        data += op
    write('api', name, bytes(data))


def store(kind, num, *parts):
    out = [kind | (num << 3)]
    for p in parts:
        out += p
    return out


api_seed('null-text', props(P(0, None, V(3, T(None)))))
api_seed('texts', props(P(0, 'n', V(3, T('abc'))), P(4, None, V(3, T('')))))
api_seed('list-count-zero', props(P(1, None, V(5, L(0))), P(2, None, V(14, L(0)))))
api_seed('block-null-and-set', props(P(1, None, V(19, [0])), P(2, None, V(19, [1], W(7)))))
api_seed('inline-codes', props(P(1, None, V(1, W(5))), P(2, None, V(2, W(6))), P(4, None, V(4, W(7))), P(5, None, V(9, W(8)))))
api_seed('no-layout-codes', props(P(1, None, V(10, W(1))), P(2, None, V(11)), P(4, None, V(16)), P(5, None, V(1000))))
api_seed('codes-outside', props(P(1, None, V(-3)), P(2, None, V(0)), P(4, None, V(20))))
api_seed('tagged-number-and-texts', tagged=L(3) + W(1) + [0, 2] + W(9) + W(2) + [1] + T('t') + W(3) + [1] + T(None))
api_seed('name-with-number-0', props(P(0, 'name', V(1, W(1)))))
api_seed('name-with-number-7', props(P(7, 'kept', V(1, W(1)))))
api_seed('null-items', props(P(1, None, V(6, NULL_ITEMS)), P(2, None, V(5, NULL_ITEMS)), P(4, None, V(17, HUGE)),
                             P(5, None, V(18, NULL_ITEMS))))
api_seed('property-list-null-items', NULL_ITEMS)
api_seed('property-list-huge', HUGE)
api_seed('group-records', props(P(1, None, V(17, L(2), T('g'), W(3), L(2), T('a'), T(None), L(0), T(None), T('x'),
                                             T(None), W(4), NULL_ITEMS, L(1), T('y'), T('z'), T(None)))))
api_seed('label-records', props(P(1, None, V(18, L(2), T('l'), L(1), T('s'), W(9), T(None), NULL_ITEMS, W(0x7F)))))
api_seed('text-records', props(P(1, None, V(8, L(3), W(1), T('r'), W(2), T(None), W(3), T('')))))
api_seed('string-list', props(P(1, None, V(6, L(4), T('a'), T(None), T(''), T('bcd')))))
api_seed('pairs-words-bytes', props(P(1, None, V(7, L(2), W(1), W(2))), P(2, None, V(12, L(1), W(3))),
                                    P(4, None, V(13, L(2), W(4), W(5))), P(5, None, V(14, L(3), [1], [0], [255]))))
api_seed('quads', quads=L(3) + W(1) + W(2) + W(3))
api_seed('fail-first-calls', props(P(0, 'n', V(6, L(2), T('a'), T('b')))), fail=(0, 0, 0x80))
api_seed('fail-late-calls', props(P(0, 'n', V(17, L(1), T('g'), W(3), L(1), T('a'), L(1), T('b'), T('c'), T('d')))),
         fail=(5, 6, 0x85))
api_seed('stores-capacity', stores=[store(2, n, W(n)) for n in range(1, 18)])
api_seed('stores-replace', stores=[store(2, 3, W(1)), store(3, 3, W(2)), store(1, 3, T('s')), store(4, 3, L(1), T('l'))],
         initial=2)
api_seed('stores-null-string', stores=[store(1, 5, T(None)), store(0, 6, V(3, T(None))), store(0, 0, V(19, [1], W(3)))],
         initial=3)
api_seed('stores-failing', stores=[store(0, n, V(6, L(2), T('a'), T('b'))) for n in range(9)], fail=(0, 0, 0x83))

# ---- filter sessions: two caller objects, `which`, settings, presets, then steps ----


def caller(size_units, locked=False, none=False, shared=False):
    if none:
        return 7
    if shared:
        return 8  # 8 % 7 == 1: the first object again
    b = size_units % 40
    while b % 7 in (0, 1):
        b += 40
    return b | (0x80 if locked else 0)


def query(name, how):
    return [0, 0, ['a.dat', 'b.dat', 'missing', '', None].index(name), [0, 1, 0, 1, -1, 2, 0x10000, 0x10001].index(how)]


def temp(n):
    return [0, 1, [-1, 0, 1, 7, 131072, 131073, 0x7FFFFFFF, 100].index(n)]


def read(pick, offset, length, got=True):
    return [0, 3, pick, 0 if got else 2, (offset + 20) // 2, (length + 10) // 2]


def write_op(pick, offset, data):
    return [0, 5, pick, (offset + 20) // 2, len(data) + 5] + list(data)


def pick_id(id_):
    return 0xC0 | [0, 1, 2, 3, -1, 65535, 70000, 4].index(id_)


def filter_seed(name, first, second, which, steps, settings=0, preset=0):
    data = [first, second, which, settings, preset]
    for s in steps:
        data += s
    write('filter', name, bytes(data))


filter_seed('first-id-4', caller(3), caller(5), 0, [temp(7)])
filter_seed('which-3', caller(3), caller(5), 3, [temp(1), [0, 6, pick_id(1)], [0, 6, pick_id(2)]])
filter_seed('which-4', caller(3), caller(5), 4, [])
filter_seed('which-high-bits', caller(3), caller(5), 0xF0, [])
filter_seed('six-ids-evict-oldest', 0, 0, 0,
            [temp(1)] * 6 + [read(i, 0, 1) for i in (4, 3, 2, 1, 0)] + [read(5, 0, 1)])
filter_seed('read-clipped', 0, 0, 0, [temp(100), write_op(0, 0, bytes(range(100))), read(0, 90, 20), read(0, 120, 20)])
filter_seed('unknown-ids', caller(2), 7, 1, [[0, 2, pick_id(70000)], read(pick_id(3), 0, 4), write_op(pick_id(65535), 0, b'x'),
                                            [0, 6, pick_id(0)], [0, 7, pick_id(-1), 10]])
filter_seed('release-first', caller(4), caller(6), 3, [[0, 2, pick_id(1)], temp(7), [0, 2, pick_id(4)]])
filter_seed('query-missing-and-new', 0, 0, 0, [query('missing', 0), query('missing', 1), query('a.dat', 0),
                                               query('b.dat', 1), query(None, 1), query('a.dat', 0x10000)])
filter_seed('temp-counts', 0, 0, 0, [temp(131072), temp(131073), temp(0), temp(-1), temp(0x7FFFFFFF)])
filter_seed('caller-locked', caller(3, locked=True), caller(5, locked=True), 3,
            [read(pick_id(1), 0, 3), read(pick_id(2), 0, 3), [0, 8, 0], [0, 8, 3], [0, 8, 4]])
filter_seed('caller-undoes-lock', caller(3), caller(5), 3, [read(pick_id(1), 0, 3), [0, 8, 4], read(pick_id(1), 1, 1),
                                                             [0, 8, 5], temp(1)])
filter_seed('shared-object', caller(3), caller(0, shared=True), 3, [read(pick_id(1), 0, 2), read(pick_id(2), 0, 2)])
filter_seed('null-objects', 7, 7, 3, [read(pick_id(1), 0, 2), write_op(pick_id(2), 0, b'ab'), [0, 6, pick_id(1)],
                                      [0, 7, pick_id(2), 30]])
filter_seed('clock-and-ids-wrap', 0, 0, 0, [temp(1)] * 8 + [read(i % 8, 0, 1) for i in range(20)], preset=0xF3)
filter_seed('failing-store', caller(3), caller(5), 3, [[0x01, 3, 0xC1, 0, 10, 10], [0x08, 2, 0xC1], [0x20, 1, 2],
                                                         [0x40, 1, 2], [0x80, 0, 0, 0], [0x09, 1, 2]], settings=0x01)
filter_seed('ids-compared-on-16-bits', 0, 0, 0, [temp(1), [0, 6, 0x30], read(0x30, 0, 1), [0, 2, 0x30]])

# ---- format engine: sink answers, buffer size, failing allocation, the format, a NUL, argument bytes ----


def i32(v):
    return list(struct.pack('<i', v))


def i64(v):
    return list(struct.pack('<q', v))


def star(v):
    return list(struct.pack('<h', {-(2 ** 31): -32768, 2 ** 31 - 1: 32767}.get(v, v)))


def real(index=None, value=None):
    """A special double by index (0 0.0, 2 1.0, 5 1e300, 7 inf, 9 nan, 11 123.456 ...), or eight raw bytes."""
    if value is not None:
        raw = list(struct.pack('<d', value))
        assert raw[0] >= 0x40, 'the first byte picks a special below 0x40'
        return raw
    return [index]


def text(s=None, unterminated=False, thousand=False):
    if thousand:
        return [0x80]
    if s is None:
        return [0xFF]
    return [len(s) | (0x80 if unterminated else 0)] + [ord(c) for c in s]


def format_seed(name, fmt, *args, policy=0, size=None, fail=3):
    data = [policy, AROUND if size is None else size_byte(size), fail] + [ord(c) for c in fmt] + [0]
    for a in args:
        data += a
    write('format', name, bytes(data))


format_seed('empty', '')
format_seed('two-numbers', '%d%d', i32(1), i32(2))
format_seed('text-precision', '%5.2s', text('abcdef'))
format_seed('text-1000', '%s', text(thousand=True))
format_seed('text-1000-width', '%-1200s|', text(thousand=True), fail=0)
format_seed('star-width', '%*d', star(6), i32(42))
format_seed('counts', 'ab%hncd%ne%lnf%hhn%lln', [0], [0], [0], [0], [0])
format_seed('count-null', 'x%n', [0xFF])
format_seed('percent', '%%')
format_seed('percent-with-flags', '%-5%|%h%', )
format_seed('buffer-of-4', 'abcdef', size=4)
format_seed('buffer-of-4-conversions', '%s%d', text('abcdef'), i32(12345), size=4)
format_seed('conversion-of-63-characters', '%' + '-' * 61 + 'd', i32(-7))
format_seed('conversion-of-64-characters', '%' + '0' * 62 + 'd', i32(7))
format_seed('conversion-of-65-characters', '%' + '+' * 30 + ' ' * 30 + '12.3d', i32(7))
format_seed('unfinished', 'abc%-5')
format_seed('unfinished-percent', 'abc%')
format_seed('not-accepted', '%yd|%5-d|%*5d|%1$d', i32(1), i32(2), star(3), i32(4), i32(5))
format_seed('width-300', '%300d', i32(-5), fail=0)
format_seed('precision-300', '%.300d', i32(5), fail=1)
format_seed('left-300', '%-300s|', text('ab'))
format_seed('zero-300-real', '%0300.5f', real(11))
format_seed('hash-zero-300', '%#0300x', i32(255))
format_seed('plus-hash-real', '%+.3e|%#g|%G|% f', real(11), real(2), real(9), real(7))
format_seed('real-specials', '%f %e %g %a', real(1), real(5), real(15), real(10))
format_seed('real-raw', '%.17g', real(value=0.1))
format_seed('char-and-pointer', '%c|%5c|%p|%20p|%-300p|', i32(0), i32(65), i64(0), i64(0x1234), i64(-1))
format_seed('sizes', '%lld %I64d %qd %jd %zd %hhd %hd %I32d %Id %td %Ld', i64(-(2 ** 40)), i64(2 ** 40), i64(-1),
            i64(2 ** 62), i32(-1), i32(300), i32(70000), i32(5), i32(6), i32(7), i32(8))
format_seed('size-letters-ignored', '%Lf %lf %ls %hs %lc %hp', real(11), real(2), text('w'), text('h'), i32(66), i64(8))
format_seed('star-precision-negative', '%.*s|%.*d', star(-1), text('abc'), star(-5), i32(42))
format_seed('star-width-negative', '%*d|%-*d|', star(-6), i32(1), star(-6), i32(2))
format_seed('star-width-int-min', 'a%*db', star(-(2 ** 31)), i32(1))
format_seed('width-int-max', 'a%2147483647db', i32(1))
format_seed('width-too-large', 'a%2147483648db', i32(1))
format_seed('precision-too-large-real', 'a%.2147483647fb', real(2))
format_seed('precision-int-max-text', '%.2147483647s|', text('abc'))
format_seed('long-run', 'x' * 300 + '%d', i32(1))
format_seed('unterminated-text', '%.3s|%-6.2s|', text('abc', unterminated=True), text('xy', unterminated=True))
format_seed('octal-hex', '%#o %#x %#X %o %x %X %u', i32(8), i32(255), i32(255), i32(-1), i32(-1), i32(-1), i32(-1))
format_seed('sink-answers-half', 'abc%sdef%n', text('xyz'), [0], policy=1)
format_seed('sink-answers-negative', 'abc%sdef%n', text('xyz'), [0], policy=4)
format_seed('precision-int-max-char', '%.2147483647c|%c', i32(65), i32(66))
format_seed('both-stars', '%-*.*f|', star(20), star(3), real(11))

# ---- notification 75: the allocation that fails (0xFF: none), flags (bit 0: a NULL text), the text ----
SEP = '\x1e'


def notify_seed(name, fields, fail=0xFF, null=False):
    write('notify', name, bytes([fail, 1 if null else 0]) + SEP.join(fields).encode('latin-1'))


notify_seed('two-fields', ['a', 'b'])
notify_seed('ten-fields', ['f%d' % i for i in range(10)])
notify_seed('forty-fields', ['%d' % i for i in range(40)])
notify_seed('separator-at-end', ['a', 'b', ''])
notify_seed('empty', [''])
notify_seed('null-text', [''], null=True)
notify_seed('six-fields', list('abcdef'))
notify_seed('seven-fields', list('abcdefg'))
notify_seed('growth-at-16', ['x'] * 22)
notify_seed('growth-at-16-plus-one', ['x'] * 23)
notify_seed('only-separators', [''] * 30)
notify_seed('copy-fails', ['a', 'b', 'c'], fail=1)
notify_seed('growth-fails', list('abcdefgh'), fail=7)
notify_seed('second-growth-fails', ['y'] * 24, fail=24)

# ---- scenario files: the text as a user writes it ----
scenario = {
    'sample-session': open(os.path.join(HERE, '..', '..', '..', 'samples', 'client', 'session.scn'), encoding='latin-1').read(),
    'every-call': 'initialize 1\ncommand -2\nmessage 1 2 3\ndialog 0x10, 2, 3\nnotify 75 0 "a\\x1Eb" 0\n'
                  'notify 12 1 null 2\nresource 0\nresource 10 "SAMPLE"\nresource 300 7\nresource 6 null\nquit\nrelease\n',
    'crlf-and-comments': '# comment\r\n\r\n  command   -2   # a comment\r\nnotify 75 0 "# not a comment" 0 # a comment\r\n',
    'numbers-at-the-ends': 'command 4294967295\ncommand -2147483648\ncommand 4294967296\ncommand -2147483649\ncommand 0x\n',
    'escapes': 'answer IApiServer.44 out1="a\\tb\\x1E\\"\\\\\\n\\r"\nnotify 75 0 "\\x00" 0\nnotify 75 0 "\\q" 0\nnotify 75 0 "\\x4" 0\n',
    'unclosed': 'notify 75 0 "open\nanswer IApiServer.41 out1=[{1 2 3 4}\nanswer IApiServer.41 out1={\n',
    'after-release': 'release\ncommand 1\nanswer IApiServer.7 status=1\n',
    'answers-of-every-kind':
        'answer IApiServer.41 out1=QuadList[{1 2 3 4}]\n'
        'answer Q_Api1Slot41 out=[{1, 2, 3, 4}, {5,6,7,8}]\n'
        'answer IApiServer.41 out1=[]\n'
        'answer IApiServer.41 out1=null status=0\n'
        'answer IApiServer.7 hr=E_FAIL status=leave\n'
        'answer IApiServer.7 hr=0x8001010A\n'
        'answer IApiServer.9 value=0xFFFFFFFF status=-2147483648\n'
        'answer IApiServer.159 value=7\n'
        'answer IApiServer2.10 out4=[] out1=["a" null] status=2\n'
        'answer IApiServer2.4 out1={1 2 3 4} out2=["x"]\n'
        'answer IApiServer3.3 out1=PropVals[{1 1 2}]\n'
        'answer IApiServer.40 out1=WordPair{640 480}\n'
        'answer IApiServer.115 out1={1 2 3}\n'
        'answer IApiServer.120 out1={1 2 3 4 5 -6}\n'
        'answer IApiServer.79 out1=TypedVal{3 "x"}\n'
        'answer IApiServer.79 out1={19 null}\n'
        'answer IApiServer.79 out1={11 1 2}\n'
        'answer IApiServer.79 out1={17 [{"g" 1 2 3 ["a"] [] null "t"}]}\n'
        'answer IApiServer.81 out1={0 "name" 1 5}\n'
        'answer IApiServer.81 out1={4 null 6 ["a"]}\n'
        'answer IApiServer.83 out1=[{1 1 7} {2 3 "t"} {3 14 [1 2]}]\n'
        'answer IApiServer.87 out1=[1 -1 4294967295]\n'
        'answer IApiServer.103 out1=[{1 2}]\n'
        'answer IApiServer.105 out1=[{1 2 "t" 4} {0 0 null 0}]\n'
        'answer IApiServer.107 out1=[0 255]\n'
        'answer IApiServer.109 out1=[{1 1 "t"} {2 0 9} {3 4}]\n'
        'answer IApiServer.116 out1=[{"g" 1 2 3 ["a"] null null "t"}]\n'
        'answer IApiServer.118 out1=[{"l" ["x"] -32768} {null null 65535}]\n',
    'wrong-answers':
        'answer IApiServer.2 status=0\nanswer IApiServer.165\nanswer IApiServer4.3\nanswer IApiServer.41 out2=null\n'
        'answer IApiServer.41 out1=WordPair[]\nanswer IApiServer.7 hr=E_WHAT\nanswer IApiServer.7 status=1 status=2\n'
        'answer IApiServer.107 out1=[256]\nanswer IApiServer.81 out1={4 "name" 1}\nanswer IApiServer.79 out1={3 1}\n'
        'answer IApiServer.118 out1=[{"l" ["x"] 65536}]\nanswer IApiServer.7 bogus=1\n',
    'deep-nesting': 'answer IApiServer.83 out1=[' + '{1 6 [' * 8 + ']}' * 8 + ']\n'
                    'answer IApiServer.83 out1=' + '[' * 17 + ']' * 17 + '\n',
    'wrong-lines': 'comand 1\nCommand 1\n"text"\n7\ncommand\ncommand x\ncommand 1 2\nquit now\nmessage 1 2\n'
                   'notify 75 0 text 0\nresource 1 0\nresource 1 65536\n@\n\xe9\n',
    'nul-in-a-line': 'command 1\ncomm\0and 2\n',
    'expectations':
        'expect IApiServer.3(addr 100663296 addr)\nanswer IApiServer.7 status=1\nexpect unordered report *\n'
        'command 1\nexpect IApiServer.44(5) hr=S_OK status=0 out1="${USER}"\nexpect unordered IApiServer.24("x")\n'
        'returns E_FAIL\nresource 10 "N"\nexpect IApiServer2.4(1, *, 3, 4) out2=["s"]\nreturns S_OK ByteList[0 13 255]\n'
        'quit\nexpect nothing\nrelease\n',
    'wrong-expectations':
        'returns S_OK\ncommand 1\nanswer IApiServer.7\nexpect IApiServer.7\ncommand 2\nexpect IApiServer.44(5 6)\n'
        'expect IApiServer.44("x")\nexpect IApiServer.3(1 2 3)\nexpect nothing\nreturns S_OK [1]\nreturns 0\nreturns 1\n'
        'expect report "${NOBODY} \\x24{USER} ${" \nexpect unordered nothing\nexpect IApiServer.44(5\n',
}
for name, text in scenario.items():
    write('scenario', name, text)


# ---- the recording's texts: interface - 1, slot, result pick, secrets flag, then the parameters' bytes ----
def record_seed(name, iface, slot, result=0, secrets=1, body=b''):
    filler = (b'\x05\x01\x00\x00alice\x00\x09\x00\x00\x00p${w}\\x24\x00' * 8)
    write('record', name, bytes([iface - 1, slot, result, secrets]) + body + filler)


for name, iface, slot in [('registration', 1, 3), ('report-text', 1, 24), ('status-and-text', 1, 22),
                          ('property-list', 1, 32), ('word-pair', 1, 40), ('quad-list', 1, 41), ('string-list', 1, 43),
                          ('text', 1, 44), ('typed-value', 1, 79), ('property-value', 1, 81), ('tagged-items', 1, 83),
                          ('group-records', 1, 116), ('label-records', 1, 118), ('second-interface', 2, 4),
                          ('four-outputs', 2, 10), ('third-interface', 3, 3)]:
    record_seed(name, iface, slot)
record_seed('failed', 1, 44, result=2)
record_seed('result-drawn', 1, 79, result=200, body=b'\x05\x40\x00\x80')
for code in (3, 5, 6, 9, 10, 11, 14, 17, 18, 19):
    record_seed('typed-code-%d' % code, 1, 79, body=bytes([code]))

# ---- ovhost's fault text: the address, the capacity byte, then a module file ----
def pe_image(symbols=True, exports=True, machine=0x14C):
    """A small PE32 file: .text at 0x1000 (file 0x200, 0x100 bytes), .edata at 0x2000 (file 0x300) with
    the exports First at 0x1010 and Second at 0x1080, and a COFF symbol table at 0x400: _first (short
    name, external function at 0x1010), _a_function_with_a_long_name (string table, static function at
    0x1040), an auxiliary record, and .text (a static section symbol at 0x1000)."""
    text_rva, text_raw, edata_rva, edata_raw, symtab = 0x1000, 0x200, 0x2000, 0x300, 0x400
    strings = b'a_function_with_a_long_name'
    string_table = struct.pack('<I', 4 + len(b'_' + strings) + 1) + b'_' + strings + b'\0'
    records = [
        (b'_first\0\0', 0x10, 1, 0x20, 2, 0),
        (struct.pack('<II', 0, 4), 0x40, 1, 0x20, 3, 1),
        (b'\0' * 8, 0, 0, 0, 0, 0),  # the auxiliary record of the one before
        (b'.text\0\0\0', 0, 1, 0, 3, 0),
    ]
    table = b''.join(struct.pack('<8sIhHBB', n, v, s, t, c, a) for n, v, s, t, c, a in records)
    # The export directory, its three arrays and the names.
    names_at = edata_rva + 40 + 8 + 8 + 4
    name_first, name_second = names_at, names_at + len(b'First\0')
    edata = struct.pack('<IIHHIIIIIII', 0, 0, 0, 0, 0, 1, 2, 2, edata_rva + 40, edata_rva + 48, edata_rva + 56)
    edata += struct.pack('<II', text_rva + 0x10, text_rva + 0x80) + struct.pack('<II', name_first, name_second)
    edata += struct.pack('<HH', 0, 1) + b'First\0Second\0'
    dos = bytearray(0x40)
    dos[0:2] = b'MZ'
    struct.pack_into('<I', dos, 0x3C, 0x40)
    file_header = struct.pack('<HHIIIHH', machine, 2, 0, symtab if symbols else 0, len(records) if symbols else 0,
                              0xE0, 0x2102)
    optional = bytearray(0xE0)
    struct.pack_into('<H', optional, 0, 0x10B)
    struct.pack_into('<I', optional, 92, 16)
    if exports:
        struct.pack_into('<II', optional, 96, edata_rva, len(edata))
    sections = struct.pack('<8sIIIIIIHHI', b'.text', 0x100, text_rva, 0x100, text_raw, 0, 0, 0, 0, 0x60000020)
    sections += struct.pack('<8sIIIIIIHHI', b'.edata', len(edata), edata_rva, 0x100, edata_raw, 0, 0, 0, 0,
                            0x40000040)
    image = bytearray(0x600)
    head = bytes(dos) + b'PE\0\0' + file_header + bytes(optional) + sections
    image[0:len(head)] = head
    image[text_raw:text_raw + 0x100] = b'\xC3' * 0x100
    image[edata_raw:edata_raw + len(edata)] = edata
    if symbols:
        image[symtab:symtab + len(table) + len(string_table)] = table + string_table
    return bytes(image)


def faulttext_input(rva, image, capacity_byte=1):
    return struct.pack('<I', rva) + bytes([capacity_byte]) + image


faulttext = {
    'first-function': faulttext_input(0x1012, pe_image()),
    'long-name': faulttext_input(0x1050, pe_image()),
    'small-capacity': faulttext_input(0x1050, pe_image(), 6),
    'before-any': faulttext_input(0x1004, pe_image()),
    'exports-only': faulttext_input(0x1090, pe_image(symbols=False)),
    'export-first': faulttext_input(0x1010, pe_image(symbols=False)),
    'neither': faulttext_input(0x1090, pe_image(symbols=False, exports=False)),
    'headers': faulttext_input(0x10, pe_image()),
    'beyond': faulttext_input(0x7FFFFFF0, pe_image()),
    'not-i386': faulttext_input(0x1012, pe_image(machine=0x8664)),
    'cut-short': faulttext_input(0x1012, pe_image()[:0x420]),
    'not-pe': faulttext_input(0x1000, b'MZ' + b'\xFF' * 80),
    'empty-file': faulttext_input(0, b''),
}
for name, data in faulttext.items():
    write('faulttext', name, data)
