#pragma once

#include "Platform/Network/DataRequest.hpp"
#include "Platform/Network/JSON.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace platform::network {

class MultipartFormData;

enum class Method { get, head, post, put, patch, deleteMethod };
std::string_view methodName(Method method);

// How parameters travel: `url` puts them in the query for GET, HEAD and DELETE and
// in a form-encoded body otherwise; `queryString` always in the query; `json` as a
// compact JSON body in insertion order.
enum class ParameterEncoding { url, queryString, json };

// Percent-encodes every byte except ASCII letters, digits and "-._~".
std::string percentEncoded(std::string_view text);
// "key=value&…" of an object's members, in their order, each side percent-encoded.
std::string formEncoded(const JSON& parameters);

// The one HTTP client of the cloud services. Its transfers run on a network thread
// of its own, so uploads keep moving while the main thread is busy; requests may be
// made from any thread. Replies of every HTTP status are replies, not errors.
// Plain http is refused (`insecureURL`) unless the host is loopback, TLS is always
// verified, and redirects are followed only within the same origin. Nothing of a
// request or a reply is logged: they carry tokens.
class HttpClient {
public:
    struct Options {
        // A transfer that moves no byte for this long fails with `timedOut`.
        std::chrono::milliseconds transferTimeout { 60'000 };
        // Replies are kept in memory whole: a longer body fails the request with
        // `replyTooLarge` once this much has been read, never more.
        std::int64_t maximumReplySize { 8 << 20 };
        // However slowly bytes trickle in, a request without a file body ends (with
        // `timedOut`) this long after it was sent.
        std::chrono::milliseconds requestDeadline { 60'000 };
        // An upload's deadline grows with its body, at this many bytes a second,
        // and is never shorter than `requestDeadline`.
        std::int64_t minimumUploadRate { 16 * 1024 };
    };

    // The deadline of a request whose body has `bodySize` bytes.
    static std::chrono::milliseconds deadline(const Options& options, std::int64_t bodySize);

    static HttpClient& shared();
    static std::unique_ptr<HttpClient> make(Options options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::shared_ptr<DataRequest> request(Method method, const std::string& url, const JSON& parameters = JSON(),
        ParameterEncoding encoding = ParameterEncoding::url, const Headers& headers = {});

    // The whole file, or `length` bytes of it from `offset`, as the body.
    std::shared_ptr<DataRequest> upload(const std::filesystem::path& file, const std::string& url, Method method = Method::post,
        const Headers& headers = {});
    std::shared_ptr<DataRequest> upload(const std::filesystem::path& file, std::int64_t offset, std::int64_t length,
        const std::string& url, Method method = Method::post, const Headers& headers = {});
    std::shared_ptr<DataRequest> upload(const MultipartFormData& form, const std::string& url, const Headers& headers = {});

private:
    struct Body;
    struct Machinery;

    explicit HttpClient(Options options);
    std::shared_ptr<DataRequest> send(Method method, std::string url, Headers headers, std::shared_ptr<Body> body);

    Options m_options;
    std::unique_ptr<Machinery> m_machinery;
};

}
