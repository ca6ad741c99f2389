/*
 * Keeps a secret as a zero-terminated UTF-8 vector and zeroes every temporary copy it makes.
 * take() converts the text, wipes the converted bytes and the source string's buffer, and empties
 * the string. clear() zeroes the bytes before releasing them, and bmpString() builds the PKCS #12
 * form.
 */
#include "signing/SecretText.h"

#include <QByteArray>

void wipeMemory(void *data, std::size_t size)
{
    // Each write goes through a volatile pointer, so the stores are kept even though the memory is
    // never read again.
    volatile unsigned char *bytes = static_cast<volatile unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

void SecretText::take(QString &text)
{
    clear();
    QByteArray utf8 = text.toUtf8();
    // Reserving the exact size lets assign() and push_back() fill one buffer, leaving no
    // reallocated copy behind unwiped.
    m_utf8.reserve(std::size_t(utf8.size()) + 1);
    m_utf8.assign(utf8.constData(), utf8.constData() + utf8.size());
    m_utf8.push_back('\0');
    wipeMemory(utf8.data(), std::size_t(utf8.size()));
    // A literal's characters are read-only and hold nothing typed.
    if (text.data_ptr().isMutable())
        wipeMemory(const_cast<QChar *>(text.constData()), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

void SecretText::clear()
{
    if (!m_utf8.empty())
        wipeMemory(m_utf8.data(), m_utf8.size());
    m_utf8.clear();
    // The buffer is released only after it has been zeroed.
    m_utf8.shrink_to_fit();
}

std::vector<unsigned char> SecretText::bmpString() const
{
    std::vector<unsigned char> out;
    // An empty or unset secret gives only the two-byte terminator.
    if (m_utf8.size() <= 1)
        return {0, 0};
    QString text = QString::fromUtf8(m_utf8.data(), qsizetype(m_utf8.size() - 1));
    out.reserve(std::size_t(text.size()) * 2 + 2);
    for (QChar c : std::as_const(text)) {
        // Each UTF-16 code unit goes out high byte first; "A" gives 00 41, then the 00 00
        // terminator.
        out.push_back(static_cast<unsigned char>(c.unicode() >> 8));
        out.push_back(static_cast<unsigned char>(c.unicode() & 0xFF));
    }
    out.push_back(0);
    out.push_back(0);
    wipeMemory(text.data(), std::size_t(text.size()) * sizeof(QChar));
    return out;
}
