#pragma once
// Splits printer data into commands. A command is a prefix character (the format prefix,
// '^' unless ^CC changes it, or the control prefix, '~' unless ^CT changes it), a
// two-letter name and its parameters up to the next prefix. ^A takes a single letter:
// the font follows it directly (^A0N,30). Line breaks are ignored everywhere, as the
// printer ignores them. Field data (^FD, ^FV) and comments (^FX) end only at the next
// format prefix, so a tilde in data is text.

#include <QByteArray>

namespace platform::zpl::detail {

struct Command
{
    char prefix = '^';   // '^' or '~' whatever characters the data uses for them
    QByteArray name;     // upper case: "FO", "A", "BC"
    QByteArray params;   // raw, for ^A starting with the font letter
};

class CommandReader
{
public:
    explicit CommandReader(const QByteArray& data) : data_(data) {}

    // The next command, false at the end of the data. Bytes before the first prefix
    // and between commands are skipped.
    bool next(Command& command);
    // The parameter delimiter (',' unless ^CD changed it).
    char delimiter() const { return delimiter_; }

private:
    bool isPrefix(char c) const { return c == formatPrefix_ || c == controlPrefix_; }
    void applyPrefixChange(const Command& command);

    const QByteArray& data_;
    qsizetype pos_ = 0;
    char formatPrefix_ = '^';
    char controlPrefix_ = '~';
    char delimiter_ = ',';
};

} // namespace platform::zpl::detail
