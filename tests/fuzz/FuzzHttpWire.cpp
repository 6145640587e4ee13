// The bytes a venue network sends, through the parser the server reads requests with and the
// reader of its WebSocket frames: Beast's request parser under the server's limits (8 KiB of
// header, 64 fields, 4 KiB of body) fed in pieces of any size, and Beast's WebSocket stream
// in the server's role over an in-memory stream, with the frame limit of 4 KiB. Nothing may
// crash, no limit may be passed, and a message read is never over the limit.
#include "remote/RemoteApi.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace lecterna;

void Request(std::string_view bytes, std::size_t piece) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(kRemoteMaxHeader));
    parser.body_limit(kRemoteMaxBody);
    parser.eager(true);
    beast::error_code ec;
    std::string pending;
    for (std::size_t at = 0; at < bytes.size() && !parser.is_done(); at += piece) {
        pending.append(bytes.substr(at, piece));
        const std::size_t used = parser.put(boost::asio::buffer(pending), ec);
        if (ec == http::error::need_more) {
            ec = {};
            if (pending.size() > kRemoteMaxHeader + kRemoteMaxBody + 4096) return;  // the server's buffer bound
            continue;
        }
        if (ec) return;
        pending.erase(0, used);
    }
    if (parser.is_header_done() && parser.get().body().size() > kRemoteMaxBody) std::abort();
}

void Frames(std::string_view bytes) {
    boost::asio::io_context context;
    beast::test::stream client(context), server(context);
    client.connect(server);
    websocket::stream<beast::test::stream&> ws(server);
    ws.read_message_max(4096);
    beast::error_code ec;
    // The handshake the page sends, then the fuzzer's bytes as frames.
    client.write_some(boost::asio::buffer(std::string_view(
                          "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")),
                      ec);
    client.write_some(boost::asio::buffer(bytes), ec);
    client.close();
    ws.accept(ec);
    if (ec) return;
    for (int i = 0; i < 64; ++i) {
        beast::flat_buffer message;
        ws.read(message, ec);
        if (ec) return;
        if (message.size() > 4096) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 0x80)
        Frames(bytes);
    else
        Request(bytes, 1 + (data[0] & 0x7f));
    return 0;
}
