// brevora-inspect [--command NAME] [--args JSON] [--] [PATH]: runs the native side as the page sees it. The state
// is set up from PATH exactly as the program's start-up does, then one command (get_file_preview unless named)
// is sent with its JSON arguments object through the dispatcher. The answer's JSON goes to standard output with
// status 0; a rejection goes to standard error with status 1; a malformed command line gets status 2.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/preview/commands.hpp"
#include "core/preview/startup.hpp"
#include "core/text/excerpt.hpp"

namespace {

constexpr int status_answered = 0;
constexpr int status_rejected = 1;
constexpr int status_usage = 2;

constexpr std::string_view usage =
    "usage: brevora-inspect [--command NAME] [--args JSON] [--] [PATH]\n"
    "  Sets the state up from PATH as the program's start-up does (no PATH: no file), sends the command NAME\n"
    "  (default get_file_preview) with the arguments object JSON (default {}), and prints the answer.\n"
    "  Commands: get_file_preview, get_sibling_images, load_image_by_index (--args '{\"index\":N}'),\n"
    "  get_folder_rows (--args '{\"start\":N,\"count\":N}'),\n"
    "            load_sheet (--args '{\"index\":N}', a workbook's sheet N from 0).\n";

bool write_all(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

int fail_usage(const std::string& problem) {
    write_all(stderr, "brevora-inspect: " + problem + "\n");
    write_all(stderr, usage);
    return status_usage;
}

class PrintingResponder : public brevora::core::Responder {
public:
    void resolve(const std::string& json_value) override {
        m_status = write_all(stdout, json_value) && write_all(stdout, "\n") ? status_answered : status_rejected;
    }
    void reject(std::string message) override {
        message += '\n';
        write_all(stderr, message);
        m_status = status_rejected;
    }
    [[nodiscard]] int status() const noexcept { return m_status; }

private:
    int m_status = status_rejected;
};

struct Invocation {
    std::string command = "get_file_preview";
    std::string args = "{}";
    std::vector<const char*> start_up_args;  // PATH and whatever follows it, as start-up would receive them
};

std::optional<std::string> parse(int argc, char** argv, Invocation& invocation) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_ended || !arg.starts_with("--") || !invocation.start_up_args.empty()) {
            invocation.start_up_args.push_back(argv[i]);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--help") {
            return std::string();
        } else if (arg == "--command" || arg == "--args") {
            if (i + 1 >= argc)
                return std::string(arg) + " needs a value";
            (arg == "--command" ? invocation.command : invocation.args) = argv[++i];
        } else {
            return "unknown option " + std::string(arg) + " (put -- before a PATH that starts with --)";
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    Invocation invocation;
    if (const std::optional<std::string> problem = parse(argc, argv, invocation)) {
        if (problem->empty())
            return write_all(stdout, usage) ? status_answered : status_rejected;
        return fail_usage(*problem);
    }
    if (!nlohmann::json::accept(invocation.args))
        return fail_usage("--args is not valid JSON: " + invocation.args);

    const auto states = brevora::core::prepare_startup(invocation.start_up_args);
    PrintingResponder responder;
    if (!brevora::core::dispatch_command(*states, invocation.command, invocation.args, responder)) {
        write_all(stderr, "command `" + brevora::core::excerpt(invocation.command) + "` not found\n");
        return status_rejected;
    }
    return responder.status();
}
