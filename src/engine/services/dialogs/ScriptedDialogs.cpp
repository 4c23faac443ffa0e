/*
 * Answers each file dialog request from a text file instead of a user, and logs it. A request
 * whose filters pass takes the next usable line of the answers file, which is read afresh each
 * time while used_ remembers how many answers are gone. The outcome is appended to the record as
 * JSON and then posted to FrameTasks, so the callback runs from there and not inside show.
 */
#include "engine/services/dialogs/ScriptedDialogs.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/FrameTasks.h"
#include "engine/core/Log.h"

namespace engine::services {

namespace {

std::vector<std::string> answerLines(const std::filesystem::path& file, bool* readable) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    *readable = static_cast<bool>(in);
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode leaves the \r of a CRLF ending in place. Uncut, "cancel\r" would match no
        // answer word and a blank line would count as an answer.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Skipped lines take no index, so used_ counts answers and not file lines.
        if (line.empty() || line[0] == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

// "word" or "word rest": the rest is everything after the first blank, kept as it is.
void splitWord(const std::string& line, std::string* word, std::string* rest) {
    // Without a blank, find gives npos and substr takes the whole line as the word.
    std::size_t blank = line.find(' ');
    *word = line.substr(0, blank);
    *rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

}  // namespace

ScriptedDialogs::ScriptedDialogs(FrameTasks& tasks, std::filesystem::path answersFile)
    : tasks_(tasks), answers_(std::move(answersFile)) {
    // += on a path adds to the file name without a separator, so the record lies beside the
    // answers file.
    record_ = answers_;
    record_ += ".asked";
}

DialogResult ScriptedDialogs::nextAnswer(DialogKind kind) {
    bool readable = false;
    std::vector<std::string> lines = answerLines(answers_, &readable);
    if (!readable) return {DialogStatus::Error, {}, "cannot read the dialog answers file " + answers_.string()};
    if (used_ >= lines.size()) return {DialogStatus::Error, {}, "no scripted dialog answer left"};
    std::string word, rest;
    // Incremented before the word is judged, so the returns below all leave the answer spent. The
    // two returns above leave used_ alone, and a line appended later can still serve.
    splitWord(lines[used_++], &word, &rest);
    if (word == "cancel") return {DialogStatus::Cancelled, {}, {}};
    if (word == "error") return {DialogStatus::Error, {}, rest.empty() ? "scripted error" : rest};
    if (word == "open" || word == "save") {
        if (word != dialogKindName(kind))
            return {DialogStatus::Error, {}, "scripted answer \"" + word + "\" given to a " + dialogKindName(kind) + " dialog"};
        if (rest.empty()) return {DialogStatus::Error, {}, "scripted answer \"" + word + "\" without a path"};
        return {DialogStatus::Ok, rest, {}};
    }
    return {DialogStatus::Error, {}, "unknown scripted dialog answer \"" + word + "\""};
}

void ScriptedDialogs::show(const FileDialogRequest& request, DialogCallback callback) {
    // A filter zenity would refuse is refused here too, without using up an answer.
    std::vector<std::string> patterns;
    std::string filterError;
    DialogResult result = splitFilterPatterns(request.filters, &patterns, &filterError)
                              ? nextAnswer(request.kind)
                              : DialogResult{DialogStatus::Error, {}, filterError};

    nlohmann::json line = {
        {"kind", dialogKindName(request.kind)},
        {"title", request.title},
        {"filters", request.filters},
        {"suggestedName", request.suggestedName},
        {"status", dialogStatusName(result.status)},
        {"path", result.path},
        {"message", result.message},
    };
    // Opened and closed within this call, so the line is written out before the callback runs.
    std::ofstream out(record_, std::ios::binary | std::ios::app);
    // Invalid UTF-8 in a title must not throw out of the service: replace it in the record.
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    if (!out) log::warning("cannot record a dialog request in " + record_.string());

    // result is moved from here, which is why the record has to be built first.
    tasks_.post([callback = std::move(callback), result = std::move(result)] {
        if (callback) callback(result);
    });
}

}  // namespace engine::services
