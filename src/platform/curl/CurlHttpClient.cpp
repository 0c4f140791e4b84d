/*
 * Runs HTTP requests through libcurl's multi interface on one background thread owned by a shared
 * Engine. perform checks the request and hands it to run, a coroutine that queues a start command
 * with a promise, turns task cancellation into a cancel command and awaits the promise. The engine
 * thread drains the queued commands under a mutex, sets up easy handles, drives curl_multi_perform
 * and resolves each transfer's promise once: with a response, a failure or a cancellation. It then
 * sleeps in curl_multi_poll until curl_multi_wakeup or a socket or timer rouses it. Failures reach
 * the task as std::system_error in the curl category, which failureKind sorts into coarse kinds.
 */
#include "platform/curl/CurlHttpClient.h"

#include "async/Cancellation.h"
#include "async/Promise.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvane::platform {

namespace {

// Lets CURLcode values travel in std::error_code; the text comes from curl_easy_strerror.
class CurlErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "curl"; }
    std::string message(int value) const override { return curl_easy_strerror(static_cast<CURLcode>(value)); }
};

// How a transfer ended, handed from libcurl's thread to the waiting task. It carries no
// exception: the task makes that itself, so that no exception object is shared between threads
// (whose reference counts live in the uninstrumented C++ runtime and would hide the hand-over from
// ThreadSanitizer).
struct TransferOutcome {
    std::optional<HttpResponse> response;
    bool cancelled = false;
    CURLcode error = CURLE_OK;
    std::string detail;

    // `text` is usually the transfer's error buffer, so detail stays empty when libcurl wrote no
    // message there.
    static TransferOutcome failure(CURLcode code, const char* text) { return {std::nullopt, false, code, text}; }
    static TransferOutcome cancellation() { return {std::nullopt, true, CURLE_OK, {}}; }
};

// The function-local static runs curl_global_init a single time; a failed result stays stored, so
// every later Engine construction throws again.
void initializeCurlOnce()
{
    // curl_global_init is not safe to race with other threads' first use; do it once, early.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) throw std::runtime_error(std::string("libcurl: ") + curl_easy_strerror(result));
}

bool isLoopbackHost(std::string host)
{
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    // curl hands IPv6 hosts back in brackets, which inet_pton does not accept.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // In a v4-mapped address the IPv4 part fills bytes 12 to 15, so byte 12 is its first octet.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

} // namespace

// A single static object, since std::error_category compares by identity and failureKind relies on
// that match.
const std::error_category& curlErrorCategory() noexcept
{
    static const CurlErrorCategory category;
    return category;
}

// The thread that runs every transfer of the client's copies, and the commands it takes.
class CurlHttpClient::Engine {
public:
    // The thread starts last, so a failed curl init or multi handle throws before any thread
    // exists.
    Engine()
    {
        initializeCurlOnce();
        multi_ = curl_multi_init();
        if (!multi_) throw std::runtime_error("libcurl: cannot create a multi handle");
        thread_ = std::thread([this] { loop(); });
    }

    // The thread is joined before the multi handle it uses is cleaned up.
    ~Engine()
    {
        shutdown();
        curl_multi_cleanup(multi_);
    }

    // May run more than once, from the client and from the destructor; joinMutex_ keeps two
    // callers from joining at the same time, and the later one finds the thread no longer
    // joinable. The wakeup breaks the poll so stopping_ is seen at once rather than after up to
    // idlePollMilliseconds.
    void shutdown()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        std::lock_guard lock(joinMutex_);
        if (thread_.joinable()) thread_.join();
    }

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // An id is taken even when stopping; the refused promise is then resolved as a cancellation on
    // the caller's thread.
    std::uint64_t start(HttpRequest request, const async::Promise<TransferOutcome>& promise)
    {
        std::uint64_t id = 0;
        bool accepted = false;
        {
            std::lock_guard lock(mutex_);
            id = nextId_++;
            if (!stopping_) {
                starting_.push_back(std::make_unique<Transfer>(id, std::move(request), promise));
                accepted = true;
            }
        }
        if (accepted) {
            curl_multi_wakeup(multi_);
        } else {
            promise.resolve(TransferOutcome::cancellation());
        }
        return id;
    }

    // An id that is unknown or already finished is skipped by the loop.
    void cancel(std::uint64_t id)
    {
        {
            std::lock_guard lock(mutex_);
            cancelling_.push_back(id);
        }
        curl_multi_wakeup(multi_);
    }

private:
    // Owns the easy handle, header list and form; destroying a Transfer frees them, so it must
    // leave the multi handle first.
    struct Transfer {
        Transfer(std::uint64_t transferId, HttpRequest httpRequest, async::Promise<TransferOutcome> outcome)
            : id(transferId), request(std::move(httpRequest)), promise(std::move(outcome))
        {
        }
        ~Transfer()
        {
            if (easy) curl_easy_cleanup(easy);
            if (headers) curl_slist_free_all(headers);
            if (form) curl_mime_free(form);
        }
        Transfer(const Transfer&) = delete;
        Transfer& operator=(const Transfer&) = delete;

        std::uint64_t id;
        HttpRequest request;
        async::Promise<TransferOutcome> promise;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        curl_mime* form = nullptr;
        std::string received;
        // Given to libcurl as CURLOPT_ERRORBUFFER; zeroed so it reads as empty when libcurl wrote
        // nothing.
        std::array<char, CURL_ERROR_SIZE> errorText{};
    };

    // Waits at most this long in curl_multi_poll when no socket and no timer of curl's is due;
    // a command wakes it earlier.
    static constexpr int idlePollMilliseconds = 1000;

    // libcurl's write callback; `context` is the Transfer set as CURLOPT_WRITEDATA, and `received`
    // collects the body.
    static std::size_t receive(char* data, std::size_t size, std::size_t count, void* context)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        const std::size_t bytes = size * count;
        // Taking less than offered makes libcurl fail the transfer (CURLE_WRITE_ERROR).
        if (transfer.received.size() + bytes > maximumResponseSize) return 0;
        transfer.received.append(data, bytes);
        return bytes;
    }

    // Builds the multipart body of `transfer`'s request; libcurl copies the data.
    static CURLcode attachForm(Transfer& transfer)
    {
        // The form belongs to the transfer and is freed in its destructor.
        transfer.form = curl_mime_init(transfer.easy);
        if (!transfer.form) return CURLE_OUT_OF_MEMORY;
        for (const HttpFormPart& field : transfer.request.formParts) {
            curl_mimepart* part = curl_mime_addpart(transfer.form);
            if (!part) return CURLE_OUT_OF_MEMORY;
            CURLcode result = curl_mime_name(part, field.name.c_str());
            if (result == CURLE_OK) result = curl_mime_data(part, field.data.data(), field.data.size());
            if (result == CURLE_OK && !field.fileName.empty()) result = curl_mime_filename(part, field.fileName.c_str());
            if (result == CURLE_OK && !field.contentType.empty()) result = curl_mime_type(part, field.contentType.c_str());
            if (result != CURLE_OK) return result;
        }
        return CURLE_OK;
    }

    // Sets `transfer` up; false (and the promise failed) when libcurl refuses an option.
    bool configure(Transfer& transfer)
    {
        // The `set` helper skips every option after the first failure, so `result` holds the first
        // error.
        transfer.easy = curl_easy_init();
        if (!transfer.easy) {
            transfer.promise.resolve(TransferOutcome::failure(CURLE_OUT_OF_MEMORY, "cannot create a transfer"));
            return false;
        }
        CURL* easy = transfer.easy;
        const HttpRequest& request = transfer.request;
        CURLcode result = CURLE_OK;
        const auto set = [&](auto option, auto value) {
            if (result == CURLE_OK) result = curl_easy_setopt(easy, option, value);
        };
        set(CURLOPT_ERRORBUFFER, transfer.errorText.data());
        set(CURLOPT_URL, request.url.c_str());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeLimit.count()));
        // Without a connect limit libcurl's own default applies.
        if (request.connectTimeLimit)
            set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeLimit->count()));
        set(CURLOPT_WRITEFUNCTION, &receive);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
        set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
        // Loopback requests ignore any proxy taken from the environment.
        if (isLoopbackUrl(request.url)) set(CURLOPT_NOPROXY, "*");

        transfer.headers = curl_slist_append(transfer.headers, "Accept: application/json");
        if (request.jsonBody || !request.formParts.empty()) {
            // No "Expect: 100-continue" round trip before the body.
            transfer.headers = curl_slist_append(transfer.headers, "Expect:");
        }
        if (request.jsonBody) {
            transfer.headers = curl_slist_append(transfer.headers, "Content-Type: application/json");
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.jsonBody->size()));
            set(CURLOPT_POSTFIELDS, request.jsonBody->data());
        } else if (!request.formParts.empty()) {
            // The form is built only when all earlier options succeeded.
            if (result == CURLE_OK) result = attachForm(transfer);
            set(CURLOPT_MIMEPOST, transfer.form);
        }
        set(CURLOPT_HTTPHEADER, transfer.headers);

        // Joining the multi handle comes last; if it fails the caller drops the Transfer, whose
        // destructor frees the easy handle, and the promise is already resolved.
        if (result == CURLE_OK && curl_multi_add_handle(multi_, easy) != CURLM_OK) result = CURLE_FAILED_INIT;
        if (result != CURLE_OK) {
            transfer.promise.resolve(TransferOutcome::failure(result, transfer.errorText.data()));
            return false;
        }
        return true;
    }

    // A timeout with a connect time of zero means no connection was ever made; it is reported as
    // CURLE_COULDNT_CONNECT, so failureKind answers notConnected rather than timedOut. Any status
    // code, 404 included, counts as a response here.
    void finish(Transfer& transfer, CURLcode result)
    {
        curl_multi_remove_handle(multi_, transfer.easy);
        if (result == CURLE_OPERATION_TIMEDOUT) {
            curl_off_t connectTime = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_CONNECT_TIME_T, &connectTime);
            if (connectTime == 0) result = CURLE_COULDNT_CONNECT;
        }
        if (result != CURLE_OK) {
            transfer.promise.resolve(TransferOutcome::failure(result, transfer.errorText.data()));
            return;
        }
        HttpResponse response;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &response.status);
        response.body = std::move(transfer.received);
        transfer.promise.resolve(TransferOutcome{std::move(response), false, CURLE_OK, {}});
    }

    // `active` owns the configured transfers by id and lives only on this thread. Each pass takes
    // the commands, then stops or starts and cancels, performs, collects finished transfers and
    // polls.
    void loop()
    {
        std::map<std::uint64_t, std::unique_ptr<Transfer>> active;
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> starting;
            std::vector<std::uint64_t> cancelling;
            bool stopping = false;
            {
                std::lock_guard lock(mutex_);
                starting.swap(starting_);
                cancelling.swap(cancelling_);
                stopping = stopping_;
            }
            // Transfers not yet configured and all active ones resolve as cancelled; returning
            // destroys the map and with it every Transfer. Queued cancels no longer matter.
            if (stopping) {
                for (auto& transfer : starting) transfer->promise.resolve(TransferOutcome::cancellation());
                for (auto& entry : active) {
                    curl_multi_remove_handle(multi_, entry.second->easy);
                    entry.second->promise.resolve(TransferOutcome::cancellation());
                }
                return;
            }
            // A transfer that fails setup has its promise resolved already and is freed at the end
            // of the pass.
            for (auto& transfer : starting) {
                if (configure(*transfer)) active.emplace(transfer->id, std::move(transfer));
            }
            // Starts are handled before cancels, so a cancel queued in the same batch as its start
            // still finds the transfer.
            for (const std::uint64_t id : cancelling) {
                const auto found = active.find(id);
                if (found == active.end()) continue; // already finished
                curl_multi_remove_handle(multi_, found->second->easy);
                found->second->promise.resolve(TransferOutcome::cancellation());
                active.erase(found); // closes the connection
            }

            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                void* context = nullptr;
                // CURLINFO_PRIVATE returns the Transfer pointer stored in configure; erasing it
                // after finish is safe because finish moved the body out.
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &context);
                auto& transfer = *static_cast<Transfer*>(context);
                const CURLcode result = message->data.result;
                finish(transfer, result);
                active.erase(transfer.id);
            }
            // Returns on socket activity, a due curl timer, curl_multi_wakeup or after
            // idlePollMilliseconds.
            curl_multi_poll(multi_, nullptr, 0, idlePollMilliseconds, nullptr);
        }
    }

    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex joinMutex_;
    // Guards starting_, cancelling_, nextId_ and stopping_, the only state shared with callers.
    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> starting_;
    std::vector<std::uint64_t> cancelling_;
    std::uint64_t nextId_ = 1;
    bool stopping_ = false;
};

// Throws std::runtime_error when libcurl cannot be initialised.
CurlHttpClient::CurlHttpClient() : engine_(std::make_shared<Engine>()) {}

// After shutdown every new request resolves as a cancellation, so its task throws the
// cancellation.
void CurlHttpClient::shutdown() const
{
    engine_->shutdown();
}

// The check runs before the coroutine is made, so the error is thrown at the call rather than when
// the task is awaited.
async::Task<HttpResponse> CurlHttpClient::perform(HttpRequest request) const
{
    if (request.jsonBody && !request.formParts.empty())
        throw std::invalid_argument("CurlHttpClient: a request with a JSON body and a form");
    return run(engine_, std::move(request));
}

// Takes the engine by shared_ptr, so it stays alive while this request waits even if the client
// goes away.
async::Task<HttpResponse> CurlHttpClient::run(std::shared_ptr<Engine> engine, HttpRequest request)
{
    const async::TaskContext& context = co_await async::currentContext();
    // A task cancelled before this point starts no transfer.
    context.token.throwIfCancellationRequested();
    const async::Promise<TransferOutcome> promise;
    const std::uint64_t id = engine->start(std::move(request), promise);
    // The callback holds its own engine reference and the id; leaving the coroutine ends the
    // registration.
    const async::CancellationRegistration abort(context.token, [engine, id] { engine->cancel(id); });
    TransferOutcome outcome = co_await promise.value();
    // A cancellation comes either from the token or from shutdown.
    if (outcome.cancelled) async::throwCancellation();
    if (!outcome.response) {
        const std::error_code error(static_cast<int>(outcome.error), curlErrorCategory());
        if (outcome.detail.empty()) throw std::system_error(error);
        throw std::system_error(error, outcome.detail);
    }
    co_return std::move(*outcome.response);
}

// Codes from any other category are `other`.
HttpFailureKind CurlHttpClient::failureKind(const std::error_code& error) noexcept
{
    if (error.category() != curlErrorCategory()) return HttpFailureKind::other;
    switch (static_cast<CURLcode>(error.value())) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpFailureKind::notConnected;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailureKind::timedOut;
    case CURLE_WRITE_ERROR:
        // The only writer refuses data only when the answer is too big.
        return HttpFailureKind::oversizedAnswer;
    default:
        return HttpFailureKind::other;
    }
}

// A URL that curl cannot parse, or one without a host, counts as not loopback.
bool CurlHttpClient::isLoopbackUrl(std::string_view url)
{
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    bool loopback = false;
    char* host = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        loopback = isLoopbackHost(host);
    }
    curl_free(host);
    curl_url_cleanup(parsed);
    return loopback;
}

} // namespace orvane::platform
