// `brenvik ui`: the review window. Serves the pages on 127.0.0.1, prints the address with this
// run's token, opens it in the desktop's browser when there is a desktop (and not --no-open),
// and runs until Ctrl-C or until its last page has been closed for a minute.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "App/BVCommands.h"
#include "App/UI/BVUIServer.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Platform/BVProcess.h"

namespace {

struct UIOptions {
    int port = 0;         // 0: a free one
    bool noOpen = false;  // print the address only
};

constexpr std::chrono::minutes kIdleTimeout{1};

bool hasDesktopSession() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

// Opens the address while the window already serves; a failure is only a message (the address
// is printed anyway). The caller joins the thread before it ends.
std::thread openInBrowser(const std::string& address, BVTaskRunnerPtr runner) {
    return std::thread([address, runner] {
        BVProcess open("/usr/bin/xdg-open", {address}, runner);
        open.setTimeout(30);
        if (auto error = open.executeWithProgress(nullptr))
            BVLogger::warning("Could not open the browser: " + error->localizedDescription());
    });
}

int runUI(const BVCommandContext& c, const UIOptions& o) {
    if (!BVOpenKnowledgeBase(c)) return 3;
    BVUIServer server(c.environment, c.registry);
    if (!server.start(uint16_t(o.port))) {
        std::fprintf(stderr, "brenvik: cannot listen on 127.0.0.1:%d (is another program using it?)\n", o.port);
        return 2;
    }
    std::string address = server.address();
    // The address is the key to the window: it goes to the terminal, never to the log.
    std::printf("Brenvik's review window: %s\n(Ctrl-C to stop; it also stops a minute after its last page is closed, or after a minute unopened)\n",
                address.c_str());
    std::fflush(stdout);
    std::thread opener;
    if (!o.noOpen && hasDesktopSession()) opener = openInBrowser(address, c.environment.taskRunner);
    server.runMainLoop(c.interruption, kIdleTimeout);
    if (opener.joinable()) opener.join();
    return 0;
}

}  // namespace

BVCommand BVUICommand() {
    auto options = std::make_shared<UIOptions>();
    BVCommand command;
    command.name = "ui";
    command.description = "The review window: scan, look, tick and clean in a browser";
    command.addOptions = [options](CLI::App& sub) {
        sub.add_option("--port", options->port, "Listen on this port of 127.0.0.1 (default: a free one)")->check(CLI::Range(1, 65535));
        sub.add_flag("--no-open", options->noOpen, "Print the address only; do not open a browser");
    };
    command.run = [options](const BVCommandContext& c) { return runUI(c, *options); };
    return command;
}
