#pragma once

#include "documentsettings.h"
#include "languageserver.h"
#include "opendocument.h"
#include "transport.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <optional>
#include <string>

// One client's session: the protocol's life cycle (initialize, shutdown, exit), its
// open documents, and a handler for each method.
namespace morvik::lsp {

class Server
{
public:
    Server(Transport &transport, Translate translate, std::string version);

    // Handles one message's body. Returns the exit status once the session is over.
    std::optional<int> handle(const std::string &body);
    // The exit status when the client has gone without exit.
    int statusWithoutExit() const noexcept { return m_shutDown ? 0 : 1; }
    // The client's process, when initialize named it.
    std::optional<long> clientProcess() const noexcept { return m_clientProcess; }

    void replyError(const nlohmann::json &id, int code, const std::string &message);

private:
    using json = nlohmann::json;

    std::optional<int> dispatch(json &message);
    void request(const std::string &method, const json &id, const json &params);
    void notification(const std::string &method, json &params);

    json initialize(const json &params);
    void didOpen(json &params);
    void didChange(json &params);
    void didSave(const json &params);
    void didClose(const json &params);
    void didChangeConfiguration(const json &params);
    json codeAction(const json &params);
    json formatting(const json &params);

    void applyOptions(OpenDocument &document);
    // Options again for every open document, after the settings changed.
    void settingsChanged();
    void publish(const std::string &uri, const OpenDocument &document);
    OpenDocument *documentFor(const json &params);
    void send(const json &message);
    void showMessage(int type, const std::string &text);
    void log(const std::string &text);

    Transport &m_transport;
    Translate m_translate;
    std::string m_version;
    bool m_initialized = false;
    bool m_shutDown = false;
    std::optional<long> m_clientProcess;
    PositionEncoding m_encoding = PositionEncoding::Utf16;
    DocumentSettings m_settings;
    std::set<std::string> m_told;   // problems with the settings, each said once
    bool m_toldNoDirection = false; // said once that a document has no direction
    std::map<std::string, OpenDocument> m_documents; // by URI
};

} // namespace morvik::lsp
