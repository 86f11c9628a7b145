/*
 * Sorts a command's words into options with their values and plain operands, all in the
 * constructor, which throws UsageError for the first mistake unless help was asked for. The
 * lookups afterwards only read what it stored. Asking them for an option the command never
 * declared is an error in the calling code and raises logic_error instead.
 */
#include "CommandLine.h"

#include <sys/stat.h>

#include <stdexcept>

#include "ToolErrors.h"

namespace {

std::string Joined(const std::vector<std::string> &words, const char *separator) {
    std::string text;
    for (const std::string &w : words) text += (text.empty() ? "" : separator) + w;
    return text;
}

}  // namespace

CommandLine::CommandLine(const std::string &command, const std::vector<Option> &options,
                         const std::vector<std::string> &operandNames, const std::vector<std::string> &words)
    : command(command), options(options) {
    // The first mistake is kept, not thrown at once: help asked anywhere an option stands wins.
    std::string mistake;
    // Later mistakes often follow from the first, so only the first is kept.
    auto refuse = [&](const std::string &text) {
        if (mistake.empty()) mistake = text;
    };
    // A refused word is stored all the same, so the next word is matched with the next operand
    // name.
    auto operand = [&](const std::string &word) {
        if (operands.size() == operandNames.size()) {
            const std::string takes = operandNames.empty() ? "options only" : Joined(operandNames, " ");
            refuse("unexpected argument " + word + " (" + command + " takes " + takes + ")");
        } else if (word.empty()) {
            refuse(command + " needs " + operandNames[operands.size()] + ", not \"\"");
        }
        operands.push_back(word);
    };
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (word == "--") {
            // Covers one word only: in "-- -a -b", -a is an operand and -b is read as an option
            // again.
            if (++i < words.size()) operand(words[i]);
        } else if (word == "-h" || word == "--help") {
            help = true;
        } else if (word.size() < 2 || word[0] != '-') {
            operand(word);  // "-" alone is an operand too
        } else if (const Option *option = Find(word)) {
            std::vector<std::string> &given = values[word];
            std::string value;
            if (option->takesValue) {
                // Nothing follows the last word, so the loop can stop here.
                if (i + 1 == words.size()) {
                    refuse(word + " needs a value");
                    break;
                }
                // Taken whatever it looks like: a "--help" here is the option's value, not a
                // request for help.
                value = words[++i];
                if (value.empty()) refuse(word + " needs a value, not \"\"");
            }
            if (!given.empty() && !option->repeatable)
                refuse(word + " is given twice (\"" + given.front() + "\", then \"" + value + "\"); give it once");
            given.push_back(value);
        } else {
            refuse(UnknownOption(word));
        }
    }
    // Too few operands are not counted as a mistake here.
    if (!help && !mistake.empty()) throw UsageError(mistake);
}

// A file whose name begins with "-" is the likely meaning when one exists or the word looks
// like a file name; otherwise the options the command takes.
std::string CommandLine::UnknownOption(const std::string &word) const {
    struct stat st {};
    // lstat does not follow links, so a dangling symlink of that name counts as a file too.
    if (::lstat(word.c_str(), &st) == 0 || word.find('.') != std::string::npos)
        return "unknown option " + word + " (a file of that name is ./" + word + ", or put -- before it)";
    std::vector<std::string> names;
    for (const Option &o : options) names.emplace_back(o.name);
    return "unknown option " + word + " (" + command + " takes " + (names.empty() ? "no options" : Joined(names, ", ")) + ")";
}

const CommandLine::Option *CommandLine::Find(const std::string &name) const {
    for (const Option &o : options)
        if (name == o.name) return &o;
    return nullptr;
}

const CommandLine::Option &CommandLine::Known(const std::string &name) const {
    if (const Option *o = Find(name)) return *o;
    throw std::logic_error(command + " has no option " + name);
}

bool CommandLine::Given(const std::string &option) const {
    // Called only for its throw on an undeclared name.
    Known(option);
    return values.count(option) != 0;
}

std::string CommandLine::Value(const std::string &option, const std::string &fallback) const {
    // The first value given; Values has all of them for a repeatable option.
    return Given(option) ? values.at(option).front() : fallback;
}

const std::vector<std::string> &CommandLine::Values(const std::string &option) const {
    // Static, so the returned reference outlives the call.
    static const std::vector<std::string> kNone;
    Known(option);
    const auto found = values.find(option);
    return found == values.end() ? kNone : found->second;
}
