/*
 * Exercises file dialogs in three forms behind one request and callback interface: answers read
 * from a script file, a zenity child process, and an in-memory fake. The scripted and zenity forms
 * deliver their result only while the frame loop runs, so their tests call show, check that
 * nothing has arrived yet, then run the FrameTasks they share with the dialogs. The zenity form is
 * driven against a small shell script that records its arguments, so no real window opens. The
 * fake has no frame loop: the test itself hands out each answer.
 */
#include "engine/services/dialogs/FakeFileDialogs.h"
#include "engine/services/dialogs/FileDialogs.h"
#include "engine/services/dialogs/ScriptedDialogs.h"
#include "engine/services/dialogs/ZenityDialogs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <map>
#include <optional>
#include <sstream>

#include "engine/core/FrameTasks.h"
#include "engine/services/ScratchDir.h"

namespace {

using namespace engine::services;
using testsupport::readFile;
using testsupport::runUntil;
using testsupport::ScratchDir;
using testsupport::writeFile;
using testsupport::writeScript;
namespace fs = std::filesystem;

// Builds an environment from a map, so the tests do not depend on the machine's own variables. The
// map is copied into the lambda because the lookup outlives this call. An absent name gives
// nullopt while a name set to "" gives an empty string, and the tests use both.
EnvLookup envOf(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// A final newline adds no empty entry: "a\nb\n" gives two lines. Blank lines in between are kept,
// and an empty text gives an empty list.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// One filter text may hold several patterns separated by spaces, so the number of entries is not
// the number of patterns.
FileDialogRequest openRequest(std::vector<std::string> filters, std::string title = {}) {
    FileDialogRequest r;
    r.kind = DialogKind::Open;
    r.title = std::move(title);
    r.filters = std::move(filters);
    return r;
}

FileDialogRequest saveRequest(std::string suggested, std::string title = {}) {
    FileDialogRequest r;
    r.kind = DialogKind::Save;
    r.title = std::move(title);
    r.suggestedName = std::move(suggested);
    return r;
}

// --- the scripted form -------------------------------------------------------------------------

class ScriptedDialogsTest : public ::testing::Test {
protected:
    void answers(const std::string& text) { writeFile(dir / "answers.txt", text); }

    // Shows one dialog and returns its answer, checking that it comes only from the frame loop.
    DialogResult ask(ScriptedDialogs& dialogs, const FileDialogRequest& request) {
        // The callback writes to this local, so the answer has to come before the method returns:
        // a single run of the frame loop must deliver it. If none comes, the checks record the
        // failure and a default result lets the test go on.
        std::optional<DialogResult> got;
        dialogs.show(request, [&](const DialogResult& r) { got = r; });
        EXPECT_FALSE(got) << "answered inside the call";
        tasks.run();
        EXPECT_TRUE(got);
        return got.value_or(DialogResult{});
    }

    // The record is read as one JSON object per line, in the order of the requests. A line that is
    // not valid JSON makes parse throw, which fails the test.
    std::vector<nlohmann::json> asked() {
        std::vector<nlohmann::json> out;
        for (const auto& line : lines(readFile(dir / "answers.txt.asked"))) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    // Both belong to the fixture, so they outlive the dialogs object that each test body creates
    // on top of them.
    ScratchDir dir;
    engine::FrameTasks tasks;
};

TEST_F(ScriptedDialogsTest, AnswersInOrderAndRecordsEachRequest) {
    // Six lines but four answers: the "#" line and the blank one are skipped. What follows the
    // first word runs to the end of the line, so a path keeps its spaces and "error disk full"
    // gives the message "disk full".
    answers("open /home/u/My Pictures/cat.png\n# the user gives up\n\ncancel\nsave /tmp/Мой проект.lvd\nerror disk full\n");
    ScriptedDialogs dialogs(tasks, dir / "answers.txt");

    DialogResult a = ask(dialogs, openRequest({"*.png", "*.jpg"}, "Картинка"));
    EXPECT_EQ(a.status, DialogStatus::Ok);
    EXPECT_EQ(a.path, "/home/u/My Pictures/cat.png");
    EXPECT_EQ(ask(dialogs, openRequest({"*.wav *.mp3"})).status, DialogStatus::Cancelled);
    DialogResult c = ask(dialogs, saveRequest("Мой проект.lvd"));
    EXPECT_EQ(c.status, DialogStatus::Ok);
    EXPECT_EQ(c.path, "/tmp/Мой проект.lvd");
    DialogResult d = ask(dialogs, openRequest({}));
    EXPECT_EQ(d.status, DialogStatus::Error);
    EXPECT_EQ(d.message, "disk full");
    // The fifth request finds the script used up. It must answer with an error rather than leave
    // the caller waiting, and it is recorded like the others.
    DialogResult e = ask(dialogs, openRequest({}));
    EXPECT_EQ(e.status, DialogStatus::Error);
    EXPECT_NE(e.message.find("no scripted dialog answer left"), std::string::npos);

    auto record = asked();
    // Stops the test here on a wrong count, since the lines below index into the record.
    ASSERT_EQ(record.size(), 5u);
    EXPECT_EQ(record[0]["kind"], "open");
    EXPECT_EQ(record[0]["title"], "Картинка");
    EXPECT_EQ(record[0]["filters"], nlohmann::json({"*.png", "*.jpg"}));
    EXPECT_EQ(record[0]["status"], "ok");
    EXPECT_EQ(record[0]["path"], "/home/u/My Pictures/cat.png");
    // Filters are recorded as they were given: two patterns in one text stay one entry.
    EXPECT_EQ(record[1]["filters"], nlohmann::json({"*.wav *.mp3"}));
    EXPECT_EQ(record[1]["status"], "cancelled");
    EXPECT_EQ(record[2]["kind"], "save");
    EXPECT_EQ(record[2]["suggestedName"], "Мой проект.lvd");
    EXPECT_EQ(record[3]["status"], "error");
    EXPECT_EQ(record[3]["message"], "disk full");
}

TEST_F(ScriptedDialogsTest, AnswerOfTheWrongKindFailsAndIsUsedUp) {
    // The first answer is a save but the first request is an open. Were the mismatched answer
    // kept, the second request, a save, would take /tmp/out.zip and succeed; its error shows that
    // each request moves one answer on.
    answers("save /tmp/out.zip\nopen /tmp/in.zip\nbogus\nopen\n");
    ScriptedDialogs dialogs(tasks, dir / "answers.txt");
    DialogResult wrong = ask(dialogs, openRequest({}));
    EXPECT_EQ(wrong.status, DialogStatus::Error);
    EXPECT_NE(wrong.message.find("save"), std::string::npos);
    EXPECT_EQ(ask(dialogs, saveRequest("")).status, DialogStatus::Error);  // "open" for a save
    EXPECT_EQ(ask(dialogs, openRequest({})).status, DialogStatus::Error);  // "bogus"
    EXPECT_EQ(ask(dialogs, openRequest({})).status, DialogStatus::Error);  // "open" without a path
}

TEST_F(ScriptedDialogsTest, AnswersAddedWhileRunningAreSeenAndBadFiltersUseNoAnswer) {
    answers("open /a.png\n");
    ScriptedDialogs dialogs(tasks, dir / "answers.txt");
    // The "|" makes this filter invalid, and the request is refused before an answer is taken.
    // That is why the next request still gets /a.png.
    EXPECT_EQ(ask(dialogs, openRequest({"*.png|*"})).status, DialogStatus::Error);
    EXPECT_EQ(ask(dialogs, openRequest({"*.png"})).path, "/a.png");
    // The file is written anew with the used line still in front. Getting /b.png shows that the
    // file is read again and that the place reached in it is kept.
    answers("open /a.png\nopen /b.png\n");
    EXPECT_EQ(ask(dialogs, openRequest({"*.png"})).path, "/b.png");
    // The refused request is recorded too: one bad filter and two answered opens make three.
    EXPECT_EQ(asked().size(), 3u);
}

// The choice rests on the variable alone, and an empty value counts as unset. No dialog is shown;
// the concrete type tells which form was made.
TEST(FileDialogsFactory, ScriptedFormWhenTheVariableIsSet) {
    engine::FrameTasks tasks;
    auto scripted = makeFileDialogs(tasks, envOf({{"LURVANDO_DIALOG_ANSWERS", "/tmp/answers.txt"}}));
    auto* s = dynamic_cast<ScriptedDialogs*>(scripted.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->recordFile(), fs::path("/tmp/answers.txt.asked"));
    EXPECT_NE(dynamic_cast<ZenityDialogs*>(makeFileDialogs(tasks, envOf({})).get()), nullptr);
    EXPECT_NE(dynamic_cast<ZenityDialogs*>(makeFileDialogs(tasks, envOf({{"LURVANDO_DIALOG_ANSWERS", ""}})).get()), nullptr);
}

// --- zenity's arguments ------------------------------------------------------------------------

TEST(ZenityArguments, FiltersOfferBothCasesAndValuesStayOneArgument) {
    // In a filter argument the patterns as written come before the "|" as the visible name, and
    // the ones that match come after it. Each pattern is offered as written, in lower case and in
    // upper case, without repeats: "*.Zip" gives three forms, "*.png" two and "*" one. Joining
    // name and value with "=" keeps a title such as "--version" from being read as an option of
    // its own.
    struct Case {
        const char* label;
        FileDialogRequest request;
        std::vector<std::string> expected;
    } cases[] = {
        {"plain open", openRequest({}), {"zenity", "--file-selection"}},
        {"image filters",
         openRequest({"*.png", "*.jpg", "*.jpeg", "*.gif"}),
         {"zenity", "--file-selection", "--file-filter=*.png *.jpg *.jpeg *.gif | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.gif *.GIF"}},
        {"patterns in one text", openRequest({"*.wav *.mp3", " *.ogg "}),
         {"zenity", "--file-selection", "--file-filter=*.wav *.mp3 *.ogg | *.wav *.WAV *.mp3 *.MP3 *.ogg *.OGG"}},
        {"mixed case and no letters", openRequest({"*.Zip", "*"}),
         {"zenity", "--file-selection", "--file-filter=*.Zip * | *.Zip *.zip *.ZIP *"}},
        {"title like an option", openRequest({}, "--version"), {"zenity", "--file-selection", "--title=--version"}},
        {"save with a name", saveRequest("Мой проект.lvd", "Экспорт"),
         {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=Мой проект.lvd", "--title=Экспорт"}},
        {"save without a name", saveRequest(""), {"zenity", "--file-selection", "--save", "--confirm-overwrite"}},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(zenityArguments(c.request, "zenity", &error), c.expected) << c.label;
        EXPECT_TRUE(error.empty()) << c.label;
    }
    std::string error;
    // An empty argument list means refusal. A "|" inside a pattern would be taken for the
    // separator between name and patterns, and a line break is refused as well.
    EXPECT_TRUE(zenityArguments(openRequest({"*.png | *"}), "zenity", &error).empty());
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(zenityArguments(openRequest({"*.png\n--save"}), "zenity", &error).empty());
}

// --- the zenity form, run against a stand-in program ------------------------------------------

class ZenityStandIn : public ::testing::Test {
protected:
    // The stand-in writes its arguments, one per line, to args.txt, then runs body.
    fs::path program(const std::string& body) {
        // The arguments are written before the body runs, so args.txt exists even when the body
        // fails or kills itself, and its absence shows that the program never started. The
        // script's own name is not among them. Each call replaces the previous script.
        fs::path p = dir / "fake-zenity";
        writeScript(p, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (dir / "args.txt").string() + "\"\n" + body);
        return p;
    }

    ZenityOptions options(const fs::path& prog, std::map<std::string, std::string> env = {{"DISPLAY", ":99"}}) {
        ZenityOptions o;
        o.program = prog.string();
        o.env = envOf(std::move(env));
        return o;
    }

    DialogResult showAndWait(ZenityDialogs& dialogs, const FileDialogRequest& request) {
        std::optional<DialogResult> got;
        dialogs.show(request, [&](const DialogResult& r) { got = r; });
        // Holds for failures as well: even a dialog that cannot start must answer from the frame
        // loop and not inside show.
        EXPECT_FALSE(got);
        EXPECT_TRUE(runUntil(tasks, [&] { return got.has_value(); })) << "no answer within the bound";
        return got.value_or(DialogResult{});
    }

    ScratchDir dir;
    engine::FrameTasks tasks;
};

TEST_F(ZenityStandIn, ExitStatusAndOutputMapToTheResult) {
    // Only status 0 with a path on the output is a choice, and the newline after the path is
    // optional. Status 1 is a cancel; other statuses, a death by signal and an empty output with
    // status 0 are errors.
    struct Case {
        const char* body;
        DialogStatus status;
        const char* path;
    } cases[] = {
        {"printf '%s\\n' '/home/u/a b/cat.PNG'\nexit 0\n", DialogStatus::Ok, "/home/u/a b/cat.PNG"},
        {"printf '/no/newline.png'\n", DialogStatus::Ok, "/no/newline.png"},
        {"exit 1\n", DialogStatus::Cancelled, ""},
        {"exit 5\n", DialogStatus::Error, ""},
        {"exit 255\n", DialogStatus::Error, ""},
        {"exit 0\n", DialogStatus::Error, ""},  // nothing chosen, yet status 0
        {"kill -9 $$\n", DialogStatus::Error, ""},
    };
    for (const auto& c : cases) {
        ZenityDialogs dialogs(tasks, options(program(c.body)));
        DialogResult r = showAndWait(dialogs, openRequest({"*.png"}));
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.path, c.path) << c.body;
        if (c.status == DialogStatus::Error) {
            EXPECT_FALSE(r.message.empty()) << c.body;
        }
        // The finished child must already be off the list once its answer has been delivered.
        EXPECT_EQ(dialogs.openDialogs(), 0u);
    }
}

TEST_F(ZenityStandIn, ArgumentsReachTheProgramUntouchedByAnyShell) {
    ZenityDialogs dialogs(tasks, options(program("printf '/x.lvd\\n'\n")));
    // The name and title are full of shell syntax. Passed through a shell, they would be split or
    // expanded; passed as an argument vector, each arrives as one line, exactly as written.
    FileDialogRequest r = saveRequest("$(touch pwned) `id` ; rm -rf ~ *.lvd", "-t \"quoted\" 'single'");
    DialogResult result = showAndWait(dialogs, r);
    EXPECT_EQ(result.status, DialogStatus::Ok);
    EXPECT_EQ(lines(readFile(dir / "args.txt")),
              (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                        "--filename=$(touch pwned) `id` ; rm -rf ~ *.lvd",
                                        "--title=-t \"quoted\" 'single'"}));
    // A shell expanding the name would have run touch and left this file in the working directory.
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ZenityStandIn, NoDisplayOrNoProgramAnswersErrorWithoutStarting) {
    fs::path prog = program("printf '/x\\n'\n");
    {
        // An empty DISPLAY counts as no display. This block has to come first: the next one does
        // start the program, which creates args.txt, and the check for its absence would then mean
        // nothing.
        ZenityDialogs dialogs(tasks, options(prog, {{"DISPLAY", ""}}));
        DialogResult r = showAndWait(dialogs, openRequest({}));
        EXPECT_EQ(r.status, DialogStatus::Error);
        EXPECT_NE(r.message.find("display"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "args.txt"));
    }
    {
        // A Wayland display is enough by itself, with no DISPLAY set.
        ZenityDialogs dialogs(tasks, options(prog, {{"WAYLAND_DISPLAY", "wayland-0"}}));
        EXPECT_EQ(showAndWait(dialogs, openRequest({})).status, DialogStatus::Ok);
    }
    {
        ZenityDialogs dialogs(tasks, options(dir / "no-such-program"));
        DialogResult r = showAndWait(dialogs, openRequest({}));
        EXPECT_EQ(r.status, DialogStatus::Error);
        EXPECT_FALSE(r.message.empty());
    }
}

TEST_F(ZenityStandIn, TheFrameLoopRunsWhileTheDialogIsOpenAndDestroyingEndsIt) {
    // Declared outside the block because the callback refers to got, and both values are checked
    // after the dialogs object is gone.
    std::optional<DialogResult> got;
    int pid = 0;
    {
        // With exec, sleep takes over the shell's process, so the pid reported is that of sleep
        // itself. Without it, killing the shell could leave sleep running on its own.
        ZenityDialogs dialogs(tasks, options(program("exec sleep 600\n")));
        dialogs.show(openRequest({}), [&](const DialogResult& r) { got = r; });
        ASSERT_EQ(dialogs.openDialogs(), 1u);
        pid = dialogs.openProcessIds().at(0);
        for (int frame = 0; frame < 100; ++frame) tasks.run();  // returns at once each frame
        EXPECT_FALSE(got);
        // Signal 0 sends nothing and only asks whether the process exists. A dead child that has
        // not been waited for still counts as existing, so the check after the block needs it to
        // be reaped too.
        EXPECT_EQ(::kill(pid, 0), 0);
    }
    tasks.run();
    EXPECT_FALSE(got);                      // dropped, not called after the object is gone
    EXPECT_NE(::kill(pid, 0), 0);           // killed and reaped: no such process any more
}

TEST_F(ZenityStandIn, ACallbackMayOpenTheNextDialog) {
    ZenityDialogs dialogs(tasks, options(program("printf '/f\\n'\n")));
    std::vector<DialogStatus> statuses;
    // The second show runs while the first answer is still being delivered, so the list of open
    // dialogs has to bear an addition at that point. The same script answers both requests.
    dialogs.show(openRequest({}), [&](const DialogResult& r) {
        statuses.push_back(r.status);
        dialogs.show(saveRequest("x"), [&](const DialogResult& r2) { statuses.push_back(r2.status); });
    });
    EXPECT_TRUE(runUntil(tasks, [&] { return statuses.size() == 2; }));
    EXPECT_EQ(dialogs.openDialogs(), 0u);
}

// --- the in-memory fake ------------------------------------------------------------------------

TEST(FakeFileDialogs, RecordsRequestsAndAnswersOldestFirst) {
    FakeFileDialogs fake;
    std::vector<std::string> got;
    // Both requests wait at once. The number in front of each text tells which callback ran, so
    // the final comparison checks the order as well as the results.
    fake.openFile("", {"*.png"}, [&](const DialogResult& r) { got.push_back("1:" + r.path); });
    fake.saveFile("", "p.lvd", [&](const DialogResult& r) { got.push_back(std::string("2:") + dialogStatusName(r.status)); });
    ASSERT_EQ(fake.requests().size(), 2u);
    EXPECT_EQ(fake.requests()[0].filters, (std::vector<std::string>{"*.png"}));
    EXPECT_EQ(fake.requests()[1].kind, DialogKind::Save);
    EXPECT_EQ(fake.requests()[1].suggestedName, "p.lvd");
    EXPECT_TRUE(got.empty());
    // Each call answers the oldest waiting request on the spot, with no frame loop, and returns
    // whether there was one. After the open and the save are answered, the third call finds none
    // and returns false without calling anything.
    EXPECT_TRUE(fake.choose("/a.png"));
    EXPECT_TRUE(fake.cancel());
    EXPECT_FALSE(fake.fail("none waiting"));
    EXPECT_EQ(got, (std::vector<std::string>{"1:/a.png", "2:cancelled"}));
}

}  // namespace
