// The words after a tbhost command, read by one rule for every command from a table of its
// options. An option's value is the next word, whatever it begins with ("-o -h" writes the
// file -h). "--" makes the next word an operand, whatever it begins with ("render -- -in.png
// -o out.png"); the words after that one are read as before. -h and --help ask for help only
// where an option could stand. A single-valued option given twice, or any empty value or
// operand, is refused.
#pragma once

#include <map>
#include <string>
#include <vector>

class CommandLine {
public:
    struct Option {
        const char *name;  // "-o", "--texture"
        bool takesValue;
        bool repeatable;
    };

    // Reads `words` for `command`, which takes `options` and as many operands as `operands`
    // names ("LAYER.png"). Throws UsageError for the first mistake, unless help is asked.
    CommandLine(const std::string &command, const std::vector<Option> &options,
                const std::vector<std::string> &operands, const std::vector<std::string> &words);

    bool HelpAsked() const { return help; }
    bool Given(const std::string &option) const;
    // The value of a single-valued option, or `fallback` when it is not given.
    std::string Value(const std::string &option, const std::string &fallback = "") const;
    // Every value of an option, in the order given.
    const std::vector<std::string> &Values(const std::string &option) const;
    const std::vector<std::string> &Operands() const { return operands; }

private:
    const Option *Find(const std::string &name) const;
    const Option &Known(const std::string &name) const;  // a name the command's table must have
    std::string UnknownOption(const std::string &word) const;

    std::string command;
    std::vector<Option> options;
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::string> operands;
    bool help = false;
};
