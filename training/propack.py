"""Decoder for RNC ProPack method 1 streams (LZ77 with three Huffman tables per block, a bit stream of
little-endian 16-bit words read from the least significant bit, and literal runs stored as whole bytes
between the words). Beneath a Steel Sky keeps its speech in this form inside sky.dsk.

    data = unpack(stream)   # bytes -> bytes; raises ValueError on a damaged stream (CRC or length)
"""

import struct

HEADER = 18
SIGNATURE = b"RNC\x01"
MIN_MATCH = 2


def _crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
        table.append(c)
    return table


_CRC = _crc_table()


def crc16(data):
    c = 0
    for b in data:
        c = _CRC[(c ^ b) & 0xFF] ^ (c >> 8)
    return c


class _Bits:
    """The format's 32-bit window: `low` holds the next 16 bits to read, `high` the following word's
    remaining `count` bits; `pos` is where that word sits, which is also where a literal run starts."""

    def __init__(self, data, pos):
        self.data = data
        self.pos = pos
        self.low = self.word(pos)
        self.high = 0
        self.count = 0

    def word(self, at):
        return self.data[at] | (self.data[at + 1] << 8)

    def read(self, amount):
        high, low, count = self.high, self.low, self.count
        value = low & ((1 << amount) - 1)
        count -= amount
        if count < 0:
            count += amount
            low = ((low >> count) | (high << (16 - count))) & 0xFFFF
            self.pos += 2
            high = self.word(self.pos)
            amount -= count
            count = 16 - amount
        self.low = ((low >> amount) | (high << (16 - amount))) & 0xFFFF
        self.high = high >> amount
        self.count = count
        return value

    def skip_literals(self, length):
        """Steps over a literal run at pos and refills the window from the words after it."""
        self.pos += length
        a, b = self.word(self.pos), self.word(self.pos + 2)
        c = self.count
        self.low = ((self.low & ((1 << c) - 1)) | (a << c)) & 0xFFFF
        self.high = ((a >> (16 - c)) | (b << c)) & 0xFFFF


def _read_table(bits, table):
    """A canonical Huffman table: up to 31 symbols with 4-bit code lengths; codes are assigned in
    order of length, then symbol, and stored bit-reversed (the stream is read from the low bit).
    An empty table keeps the previous block's."""
    count = bits.read(5)
    if not count:
        return table
    lengths = [bits.read(4) for _ in range(count)]
    out, code = [], 0
    for length in range(1, 17):
        for symbol, n in enumerate(lengths):
            if n == length:
                prefix = code >> (16 - length)
                reversed_code = int(format(prefix, f"0{length}b")[::-1], 2)
                out.append(((1 << length) - 1, reversed_code, length, symbol))
                code += 1 << (16 - length)
    return out


def _read_value(bits, table):
    window = bits.low
    for mask, code, length, symbol in table:
        if window & mask == code:
            break
    else:
        raise ValueError("no Huffman code matches")
    bits.read(length)
    if symbol >= 2:
        symbol = bits.read(symbol - 1) | (1 << (symbol - 1))
    return symbol


def unpack(stream):
    stream = bytes(stream)
    if stream[:4] != SIGNATURE:
        raise ValueError("not an RNC method 1 stream")
    unpacked_size, packed_size, unpacked_crc, packed_crc = struct.unpack(">IIHH", stream[4:16])
    blocks = stream[17]
    packed = stream[HEADER:HEADER + packed_size]
    if len(packed) != packed_size or crc16(packed) != packed_crc:
        raise ValueError("packed data damaged")
    data = stream[:HEADER + packed_size] + b"\0" * 8  # the window reads a few bytes past the end
    bits = _Bits(data, HEADER)
    bits.read(2)  # lock and key flags
    out = bytearray()
    raw = pos = lengths = []
    for _ in range(blocks):
        raw, pos, lengths = _read_table(bits, raw), _read_table(bits, pos), _read_table(bits, lengths)
        counts = bits.read(16)
        for step in range(counts):
            run = _read_value(bits, raw)
            if run:
                out += data[bits.pos:bits.pos + run]
                bits.skip_literals(run)
            if step < counts - 1:
                offset = _read_value(bits, pos) + 1
                length = _read_value(bits, lengths) + MIN_MATCH
                start = len(out) - offset
                if start < 0:
                    raise ValueError("match reaches before the start")
                if offset >= length:
                    out += out[start:start + length]
                else:
                    for k in range(length):
                        out.append(out[start + k])
        if len(out) > unpacked_size:
            raise ValueError("longer than stated")
    if len(out) != unpacked_size or crc16(out) != unpacked_crc:
        raise ValueError("unpacked data damaged")
    return bytes(out)
