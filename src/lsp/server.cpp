#include "server.h"

#include "codeactions.h"
#include "diagnostics.h"
#include "documenturi.h"

#include <cerrno>
#include <stdexcept>

#include <signal.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace morvik::lsp {
namespace {

using nlohmann::json;

// JSON-RPC's error codes and the protocol's own.
enum ErrorCode {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    InternalError = -32603,
    ServerNotInitialized = -32002,
};

enum MessageType { Error = 1, Warning = 2, Info = 3, Log = 4 };

// Params that are not what the method takes.
struct BadParams : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool isId(const json &id)
{
    return id.is_number_integer() || id.is_string();
}

Position positionFrom(const json &position)
{
    return {position.at("line").get<std::uint64_t>(), position.at("character").get<std::uint64_t>()};
}

Range rangeFrom(const json &range)
{
    return {positionFrom(range.at("start")), positionFrom(range.at("end"))};
}

// The position encoding to use: UTF-8 when the client offers it (the server's own
// text is UTF-8), then UTF-32, else the protocol's UTF-16.
PositionEncoding negotiate(const json &capabilities)
{
    const json *offered = nullptr;
    if (capabilities.is_object() && capabilities.contains("general") && capabilities["general"].is_object()
        && capabilities["general"].contains("positionEncodings"))
        offered = &capabilities["general"]["positionEncodings"];
    if (!offered || !offered->is_array())
        return PositionEncoding::Utf16;
    for (const PositionEncoding preferred : {PositionEncoding::Utf8, PositionEncoding::Utf32}) {
        for (const json &name : *offered) {
            if (name.is_string() && encodingNamed(name.get<std::string>()) == preferred)
                return preferred;
        }
    }
    return PositionEncoding::Utf16;
}

// The text of a document or a change, taken out of its message.
std::string takeText(json &holder)
{
    return std::move(holder.at("text").get_ref<std::string &>());
}

} // namespace

Server::Server(Transport &transport, Translate translate, std::string version)
    : m_transport(transport)
    , m_translate(translate ? std::move(translate) : [](const Message &message) { return message.text(); })
    , m_version(std::move(version))
    , m_settings(m_translate)
{
}

void Server::send(const json &message)
{
    m_transport.write(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Server::replyError(const json &id, int code, const std::string &message)
{
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::showMessage(int type, const std::string &text)
{
    send({{"jsonrpc", "2.0"}, {"method", "window/showMessage"}, {"params", {{"type", type}, {"message", text}}}});
}

void Server::log(const std::string &text)
{
    send({{"jsonrpc", "2.0"}, {"method", "window/logMessage"}, {"params", {{"type", Warning}, {"message", text}}}});
}

std::optional<int> Server::handle(const std::string &body)
{
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        replyError(nullptr, ParseError, "the message is not valid JSON");
        return std::nullopt;
    }
    const std::optional<int> status = dispatch(message);
    if (m_transport.failed())
        return statusWithoutExit();
    return status;
}

std::optional<int> Server::dispatch(json &message)
{
    if (!message.is_object()) {
        replyError(nullptr, InvalidRequest, "a message is a JSON object");
        return std::nullopt;
    }
    const bool hasId = message.contains("id");
    const json id = hasId ? message["id"] : json();
    if (!message.contains("method") || !message["method"].is_string()) {
        // A response to the server: it sends no requests, so there is none to match.
        if (hasId && (message.contains("result") || message.contains("error")))
            return std::nullopt;
        replyError(hasId && isId(id) ? id : json(), InvalidRequest, "a request needs a method");
        return std::nullopt;
    }
    if (hasId && !isId(id)) {
        replyError(nullptr, InvalidRequest, "a request's id is a number or a string");
        return std::nullopt;
    }
    const std::string method = message["method"].get<std::string>();
    // Moved, not copied: a document's text may be large.
    json params = message.contains("params") ? std::move(message["params"]) : json::object();
    if (method == "exit")
        return m_shutDown ? 0 : 1;
    if (hasId)
        request(method, id, params);
    else
        notification(method, params);
    return std::nullopt;
}

void Server::request(const std::string &method, const json &id, const json &params)
{
    if (!m_initialized && method != "initialize")
        return replyError(id, ServerNotInitialized, "the server is not initialized yet");
    if (m_initialized && method == "initialize")
        return replyError(id, InvalidRequest, "the server is initialized already");
    if (m_shutDown)
        return replyError(id, InvalidRequest, "the server is shut down");
    json result;
    try {
        if (method == "initialize")
            result = initialize(params);
        else if (method == "shutdown")
            m_shutDown = true;
        else if (method == "textDocument/codeAction")
            result = codeAction(params);
        else if (method == "textDocument/formatting")
            result = formatting(params);
        else
            return replyError(id, MethodNotFound, "unknown method '" + method + "'");
    } catch (const json::exception &error) {
        return replyError(id, InvalidParams, std::string("invalid params: ") + error.what());
    } catch (const BadParams &error) {
        return replyError(id, InvalidParams, std::string("invalid params: ") + error.what());
    } catch (const std::exception &error) {
        return replyError(id, InternalError, error.what());
    }
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::notification(const std::string &method, json &params)
{
    // Before initialize, and after shutdown, notifications are dropped.
    if (!m_initialized || m_shutDown)
        return;
    try {
        if (method == "textDocument/didOpen")
            didOpen(params);
        else if (method == "textDocument/didChange")
            didChange(params);
        else if (method == "textDocument/didClose")
            didClose(params);
        else if (method == "textDocument/didSave")
            didSave(params);
        else if (method == "workspace/didChangeConfiguration")
            didChangeConfiguration(params);
        // Others ($/cancelRequest, $/setTrace, initialized...) need nothing.
    } catch (const std::exception &error) {
        log("morvik: ignored " + method + ": " + error.what());
    }
}

json Server::initialize(const json &params)
{
    if (!params.is_object())
        throw BadParams("initialize takes an object");
    if (params.contains("processId") && params["processId"].is_number_integer())
        m_clientProcess = params["processId"].get<long>();
    m_encoding = negotiate(params.value("capabilities", json::object()));
    if (params.contains("initializationOptions"))
        m_settings.take(params["initializationOptions"]);
    m_initialized = true;
    return {{"capabilities",
             {{"positionEncoding", nameOf(m_encoding)},
              {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
              {"codeActionProvider", {{"codeActionKinds", {"quickfix", fixAllKind}}}},
              {"documentFormattingProvider", true}}},
            {"serverInfo", {{"name", "morvik-convert"}, {"version", m_version}}}};
}

OpenDocument *Server::documentFor(const json &params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto found = m_documents.find(uri);
    if (found == m_documents.end())
        throw std::runtime_error("no open document '" + uri + "'");
    return &found->second;
}

void Server::applyOptions(OpenDocument &document)
{
    const DocumentOptions options = m_settings.optionsFor(document.path());
    // Each problem once, and once that a document has no direction.
    if (options.problem && m_told.insert(*options.problem).second) {
        showMessage(Error, "morvik: " + *options.problem);
    } else if (!options.options && !options.problem && !options.excluded && !m_toldNoDirection) {
        m_toldNoDirection = true;
        showMessage(Info, m_translate(Message("morvik: no settings give a direction for this document, so it is "
                                              "not checked; set \"direction\" to \"half\" or \"full\" in "
                                              ".morvik.toml or in the editor's settings for the server")));
    }
    document.setOptions(options.options);
}

void Server::publish(const std::string &uri, const OpenDocument &document)
{
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", {{"uri", uri}, {"diagnostics", diagnosticsOf(document, m_encoding, m_translate)}}}});
}

void Server::didOpen(json &params)
{
    json &item = params.at("textDocument");
    const std::string uri = item.at("uri").get<std::string>();
    std::string text = takeText(item);
    auto [at, added] = m_documents.insert_or_assign(uri, OpenDocument(std::move(text), pathOfUri(uri)));
    (void)added;
    applyOptions(at->second);
    publish(uri, at->second);
}

void Server::didChange(json &params)
{
    OpenDocument *document = documentFor(params);
    json &changes = params.at("contentChanges");
    if (!changes.is_array())
        throw std::runtime_error("contentChanges is not a list");
    for (json &change : changes) {
        std::string text = takeText(change);
        const std::optional<Range> range =
            change.contains("range") ? std::optional<Range>(rangeFrom(change["range"])) : std::nullopt;
        document->edit(range, std::move(text), m_encoding);
    }
    publish(params["textDocument"]["uri"].get<std::string>(), *document);
}

void Server::didSave(const json &params)
{
    OpenDocument *document = documentFor(params);
    if (isSettingsFile(document->path())) {
        m_settings.reread();
        return settingsChanged();
    }
    publish(params["textDocument"]["uri"].get<std::string>(), *document);
}

void Server::didClose(const json &params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    if (m_documents.erase(uri) > 0)
        send({{"jsonrpc", "2.0"},
              {"method", "textDocument/publishDiagnostics"},
              {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

void Server::didChangeConfiguration(const json &params)
{
    const json settings = params.is_object() ? params.value("settings", json()) : json();
    // Clients that take settings through other means send null or {}: nothing changes.
    if (settings.is_null() || (settings.is_object() && settings.empty()))
        return;
    m_settings.take(settings);
    settingsChanged();
}

void Server::settingsChanged()
{
    m_told.clear();
    m_toldNoDirection = false;
    for (auto &[uri, document] : m_documents) {
        applyOptions(document);
        publish(uri, document);
    }
}

json Server::codeAction(const json &params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto found = m_documents.find(uri);
    if (found == m_documents.end())
        return json::array();
    ActionRequest request{uri, rangeFrom(params.at("range")), json()};
    if (params.contains("context") && params["context"].is_object())
        request.only = params["context"].value("only", json());
    return codeActions(found->second, request, m_encoding, m_translate);
}

json Server::formatting(const json &params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto found = m_documents.find(uri);
    if (found == m_documents.end())
        return nullptr;
    return allEdits(found->second, m_encoding);
}

int runLanguageServer(const ServerSetup &setup)
{
#if defined(__GLIBC__)
    // Large texts come and go with every message: keep freed memory for the next
    // instead of handing it back and faulting it in again page by page.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
#endif
    const Server *running = nullptr;
    // The protocol asks a server to end when the process that started it has.
    Transport transport(setup.input, setup.output, [&running] {
        const auto process = running ? running->clientProcess() : std::nullopt;
        return !process || ::kill(pid_t(*process), 0) == 0 || errno != ESRCH;
    });
    Server server(transport, setup.translate, setup.version);
    running = &server;
    std::string body;
    for (;;) {
        switch (transport.read(body)) {
        case Transport::Read::Message:
            if (const auto status = server.handle(body))
                return *status;
            break;
        case Transport::Read::BadFrame:
            server.replyError(nullptr, ParseError, "a message needs a Content-Length header");
            break;
        case Transport::Read::TooLarge:
            server.replyError(nullptr, InvalidRequest, "the message is too large");
            break;
        case Transport::Read::Closed:
            return server.statusWithoutExit();
        }
        if (transport.failed())
            return server.statusWithoutExit();
    }
}

} // namespace morvik::lsp
