#include "proposal/Windows1252.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// 0x80-0x9F; the undefined bytes map to the C1 control of the same number.
constexpr char16_t high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

char16_t decodeByte(char b)
{
    const auto u = static_cast<unsigned char>(b);
    return (u >= 0x80 && u < 0xA0) ? high[u - 0x80] : char16_t(u);
}

// The byte for a character, or -1.
int byteFor(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (high[i] == c)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

namespace Windows1252 {

QString decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    decode(bytes, reinterpret_cast<char16_t *>(text.data()));
    return text;
}

void decode(QByteArrayView bytes, char16_t *out)
{
    const char *in = bytes.data();
    const char *const end = in + bytes.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time; where none is in 0x80-0x9F, which is most of a file's text,
    // each character is its byte.
    const __m128i zero = _mm_setzero_si128();
    // As signed bytes, 0x80-0x9F are the ones below 0xA0.
    const __m128i firstLatin1 = _mm_set1_epi8(char(0xA0));
    while (end - in >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        if (_mm_movemask_epi8(_mm_cmplt_epi8(block, firstLatin1)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(block, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(block, zero));
            in += 16;
            out += 16;
            continue;
        }
        for (const char *const blockEnd = in + 16; in != blockEnd;)
            *out++ = decodeByte(*in++);
    }
#endif
    while (in != end)
        *out++ = decodeByte(*in++);
}

bool canEncode(QChar c)
{
    return byteFor(c.unicode()) >= 0;
}

qsizetype firstUnencodable(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (byteFor(text[i].unicode()) < 0)
            return i;
    }
    return -1;
}

bool canEncode(QStringView text)
{
    return firstUnencodable(text) < 0;
}

void appendEncoded(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *p = out.data() + start;
    const char16_t *in = text.utf16();
    const char16_t *const end = in + text.size();
#if defined(__SSE2__)
    // Saving writes some hundred megabytes of mostly plain ASCII: eight characters at a time
    // while they are.
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    while (end - in >= 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(block, high), _mm_setzero_si128()))
            == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(block, block));
            in += 8;
            p += 8;
            continue;
        }
        for (const char16_t *const blockEnd = in + 8; in != blockEnd; ++in) {
            const int b = *in < 0x80 ? int(*in) : byteFor(*in);
            *p++ = char(b < 0 ? '?' : b);
        }
    }
#endif
    for (; in != end; ++in) {
        const int b = *in < 0x80 ? int(*in) : byteFor(*in);
        *p++ = char(b < 0 ? '?' : b);
    }
}

QByteArray encode(QStringView text)
{
    QByteArray out;
    appendEncoded(out, text);
    return out;
}

} // namespace Windows1252
