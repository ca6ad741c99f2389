#pragma once

#include <QString>

#include <cstddef>
#include <vector>

// Overwrites memory in a way the compiler may not drop as a dead store.
void wipeMemory(void *data, std::size_t size);

// A password or PIN held only as long as it is needed: its bytes are overwritten when it is
// cleared or destroyed, and it is never copied.
class SecretText
{
public:
    SecretText() = default;
    // Takes the text and overwrites the given string's characters where they are stored, so
    // a copy that shares them (an input box's) is wiped too; the string is left empty.
    explicit SecretText(QString &text) { take(text); }
    ~SecretText() { clear(); }
    SecretText(const SecretText &) = delete;
    SecretText &operator=(const SecretText &) = delete;

    // Replaces the secret with the text, wiping the text as the constructor does.
    void take(QString &text);
    void clear();
    bool isEmpty() const { return m_utf8.size() <= 1; }
    // Zero-terminated UTF-8.
    const char *utf8() const { return m_utf8.empty() ? "" : m_utf8.data(); }
    // UTF-16 big-endian with two terminating zero bytes, as PKCS #12 takes a password. The
    // caller wipes it.
    std::vector<unsigned char> bmpString() const;

private:
    std::vector<char> m_utf8;
};
