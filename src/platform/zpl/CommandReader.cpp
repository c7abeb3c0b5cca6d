#include "CommandReader.h"

namespace platform::zpl::detail {

namespace {

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

} // namespace

bool CommandReader::next(Command& command)
{
    while (pos_ < data_.size() && !isPrefix(data_[pos_]))
        ++pos_;
    if (pos_ >= data_.size())
        return false;

    command.prefix = data_[pos_] == formatPrefix_ ? '^' : '~';
    ++pos_;
    command.name.clear();
    command.params.clear();
    const bool fontCommand = command.prefix == '^' && pos_ < data_.size() && upper(data_[pos_]) == 'A';
    const int nameLength = fontCommand ? 1 : 2;
    while (command.name.size() < nameLength && pos_ < data_.size() && !isPrefix(data_[pos_])) {
        if (!isLineBreak(data_[pos_]))
            command.name.append(upper(data_[pos_]));
        ++pos_;
    }

    // A prefix or delimiter change takes exactly one character: the new one may follow
    // at once ("^CC+" then "+XZ").
    if (command.name == "CC" || command.name == "CT" || command.name == "CD") {
        if (pos_ < data_.size())
            command.params.append(data_[pos_++]);
        applyPrefixChange(command);
        return true;
    }

    const bool dataOrComment = command.prefix == '^' &&
                               (command.name == "FD" || command.name == "FV" || command.name == "FX");
    while (pos_ < data_.size()) {
        const char c = data_[pos_];
        if (c == formatPrefix_ || (!dataOrComment && c == controlPrefix_))
            break;
        if (!isLineBreak(c))
            command.params.append(c);
        ++pos_;
    }
    return true;
}

// ^CC / ~CC, ^CT / ~CT and ^CD / ~CD change how the rest of the data is read. A prefix
// or delimiter that would collide with the others is refused, so the data can always be
// split.
void CommandReader::applyPrefixChange(const Command& command)
{
    if (command.params.isEmpty())
        return;
    const char c = command.params.at(0);
    if (isLineBreak(c) || c == ' ')
        return;
    if (command.name == "CC" && c != controlPrefix_ && c != delimiter_)
        formatPrefix_ = c;
    else if (command.name == "CT" && c != formatPrefix_ && c != delimiter_)
        controlPrefix_ = c;
    else if (command.name == "CD" && !isPrefix(c))
        delimiter_ = c;
}

} // namespace platform::zpl::detail
