// The page the window shows, its scripts and style, and the page's one event stream. A page
// load and an open stream are what keeps the window running (BVUIServer::runMainLoop).
#include <httplib.h>

#include "App/UI/BVUIAssets.h"
#include "App/UI/BVUIRoutes.h"
#include "App/UI/BVUIServer.h"
#include "Foundation/Core/BVJSONCodec.h"

void BVUIAddPageRoutes(BVUIServer& server) {
    server.server_->Get("/", [&server](const httplib::Request&, httplib::Response& response) {
        {
            BVLockGuard lock(server.mutex_);
            server.pageLoaded_ = true;
        }
        const BVUIAsset* page = BVUIAssetNamed("index.html");
        response.set_content(std::string(page->body), page->type);
    });
    server.server_->Get(R"(/assets/([A-Za-z0-9_.-]+))", [](const httplib::Request& request, httplib::Response& response) {
        const BVUIAsset* asset = BVUIAssetNamed(request.matches[1].str());
        if (!asset) return BVUISendError(response, 404, "no such asset");
        response.set_content(std::string(asset->body), asset->type);
    });
    // The page's one event stream: every scan's progress whenever something changed, and a
    // comment every few seconds so that a closed page is noticed. While one is open the window
    // counts as in use.
    server.server_->Get("/api/events", [&server](const httplib::Request&, httplib::Response& response) {
        {
            BVLockGuard lock(server.mutex_);
            ++server.openStreams_;
        }
        auto seen = std::make_shared<uint64_t>(UINT64_MAX);
        response.set_chunked_content_provider(
            "text/event-stream",
            [&server, seen](size_t, httplib::DataSink& sink) {
                auto quiet = std::chrono::steady_clock::now();
                for (;;) {
                    {
                        BVLockGuard lock(server.mutex_);
                        if (server.stop_) return false;
                    }
                    if (uint64_t generation = server.scans_.generation(); generation != *seen) {
                        *seen = generation;
                        std::string event = "data: " + BVJSONCodec::encode(server.scans_.progressOfAll()) + "\n\n";
                        if (!sink.write(event.data(), event.size())) return false;
                        quiet = std::chrono::steady_clock::now();
                    } else if (std::chrono::steady_clock::now() - quiet > std::chrono::seconds(5)) {
                        if (!sink.write(": still here\n\n", 14)) return false;
                        quiet = std::chrono::steady_clock::now();
                    }
                    if (!sink.is_writable()) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            },
            [&server](bool) {
                BVLockGuard lock(server.mutex_);
                --server.openStreams_;
                server.lastStreamClosed_ = std::chrono::steady_clock::now();
            });
    });
}
