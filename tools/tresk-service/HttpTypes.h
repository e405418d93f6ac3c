// What the HTTP layer hands the endpoints and takes back: no libmicrohttpd type passes
// this line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileDescriptor.h"

namespace tresk::service {

struct THttpRequest {
    std::string method;
    std::string path;  // decoded, without the query
    std::string remote;
    std::string body;
    std::function<std::optional<std::string>(const std::string&)> header;
};

struct THttpReply {
    unsigned status = 200;
    // What the request asked, for the metrics: a SOAP operation, "files", or empty.
    std::string label;
    std::vector<std::pair<std::string, std::string>> headers;
    // Either a text body ...
    std::shared_ptr<const std::string> body;
    // ... or texts sent one after another without being joined, kept alive by keep ...
    std::vector<std::string_view> pieces;
    std::shared_ptr<const void> keep;
    // ... or a part of an open file.
    std::shared_ptr<platform::FileDescriptor> file;
    uint64_t offset = 0;
    uint64_t length = 0;

    static THttpReply Text(unsigned status, std::string text,
                           const std::string& contentType = "text/plain; charset=utf-8") {
        THttpReply reply;
        reply.status = status;
        reply.body = std::make_shared<const std::string>(std::move(text));
        reply.headers.emplace_back("Content-Type", contentType);
        return reply;
    }
};

using THttpHandler = std::function<THttpReply(const THttpRequest&)>;

}  // namespace tresk::service
