#include "shell/document_images.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/limited_runs.hpp"
#include "core/preview/local_image.hpp"
#include "core/preview/local_images.hpp"
#include "shell/glib_handles.hpp"
#include "shell/local_image_scheme.hpp"

namespace brevora::shell {
namespace {

constexpr const char* view_data_key = "brevora-document-images";

// Lives as long as its view, and as long as a read it started is under way. Touched on the main thread only, but
// for images, which the reads share on the workers.
struct DocumentImages {
    explicit DocumentImages(const core::PreviewState& state)
        : document(state.file_path.path().value_or("")),
          working_folder(state.file_path.folder()),
          folder(core::document_folder(document, working_folder)),
          images(folder) {}

    const std::string document;
    const std::string working_folder;
    const std::string folder;
    core::LocalImages images;
    core::LimitedRuns runs{document_image_runs};
    // The requests waiting for each name's read, queued or under way.
    std::map<std::string, std::vector<gobject_ptr<WebKitURISchemeRequest>>> waiting;
    bool closed = false;
    // Set when the view goes: the reads under way on the workers end their decoder helpers.
    std::atomic<bool> abandoned{false};

    void finish(const std::string& name, const core::result<core::SharedPicture>& picture) {
        auto requests = waiting.extract(name);
        if (requests.empty())
            return;
        for (auto& request : requests.mapped())
            finish_with_picture(request.get(), picture);
    }
};

using DocumentImagesRef = std::shared_ptr<DocumentImages>;

// One read on a worker thread.
struct ReadJob {
    DocumentImagesRef document;
    std::string name;
    core::result<core::SharedPicture> picture = core::error{"not read"};
};

void read_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) noexcept {
    auto* job = static_cast<ReadJob*>(data);
    try {
        job->picture = job->document->images.load(job->name, &job->document->abandoned);
    } catch (const std::exception& failure) {
        job->picture = core::error{std::string("Cannot read image: ") + failure.what()};
    }
    g_task_return_boolean(task, TRUE);
}

void on_read(GObject*, GAsyncResult* result, gpointer) noexcept {
    auto* job = static_cast<ReadJob*>(g_task_get_task_data(G_TASK(result)));
    try {
        job->document->finish(job->name, job->picture);
        job->document->runs.finished();
    } catch (...) {
        // Whatever could not be finished is finished with the view's requests, when it goes.
    }
}

void start_read(const DocumentImagesRef& document, const std::string& name) {
    auto task = adopt(g_task_new(nullptr, nullptr, on_read, nullptr));
    g_task_set_task_data(task.get(), new ReadJob{document, name},
                         [](gpointer data) { delete static_cast<ReadJob*>(data); });
    g_task_run_in_thread(task.get(), read_on_worker);
}

// The view is going: nothing that waits is read any more, and the reads under way end their helpers.
void on_view_destroy(GtkWidget*, gpointer data) noexcept {
    auto& document = **static_cast<DocumentImagesRef*>(data);
    document.closed = true;
    document.abandoned.store(true);
    try {
        document.runs.close();
    } catch (...) {
    }
}

DocumentImagesRef document_images_of(WebKitWebView* view, const core::PreviewState& state) {
    if (auto* known = static_cast<DocumentImagesRef*>(g_object_get_data(G_OBJECT(view), view_data_key)))
        return *known;
    auto* made = new DocumentImagesRef(std::make_shared<DocumentImages>(state));
    g_object_set_data_full(G_OBJECT(view), view_data_key, made,
                           [](gpointer data) { delete static_cast<DocumentImagesRef*>(data); });
    g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), made);
    return *made;
}

}  // namespace

void serve_document_image(WebKitURISchemeRequest* request, const std::string& reference,
                          const core::PreviewState& state) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (view == nullptr) {
        finish_with_picture(request, core::error{"the image's preview has closed"});
        return;
    }
    DocumentImagesRef document = document_images_of(view, state);
    if (document->closed) {
        finish_with_picture(request, core::error{"the image's preview has closed"});
        return;
    }
    auto path = core::local_image_path(document->document, reference);
    auto name = path ? core::name_below(document->folder, path.value(), document->working_folder)
                     : core::result<std::string>(core::error{path.message()});
    if (!name) {
        finish_with_picture(request, core::error{name.message()});
        return;
    }
    auto& waiting = document->waiting[name.value()];
    waiting.push_back(retain(request));
    if (waiting.size() > 1)
        return;  // the read under way or queued for this name answers it
    document->runs.add({
        .start = [document, file = name.value()] { start_read(document, file); },
        .drop = [document,
                 file = name.value()] { document->finish(file, core::error{"the image's preview has closed"}); },
    });
}

}  // namespace brevora::shell
