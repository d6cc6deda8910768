// The uninstall report: one POST to the service address (overridable by
// DRIVESWEEP_SERVICE_URL) with the channel, bounded in time when the server
// never answers.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "testing.h"

#include "removal.h"
#include "serviceurl.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// An HTTP server on 127.0.0.1 that records each request; it answers 200,
// or with `silent` keeps every connection open without a word.
class LocalServer
{
public:
    explicit LocalServer(bool silent) : m_silent(silent)
    {
        WSADATA data;
        // Winsock is started once per server and balanced by the WSACleanup in the destructor, so
        // each LocalServer brackets its own use of sockets.
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free loopback port; getsockname below reads back the
        // chosen number, so concurrent runs never clash on a fixed port.
        address.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listen, 4);
        int length = sizeof(address);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The serving thread starts last, after m_listen is bound and listening, so Serve never
        // sees a socket that is not ready yet.
        m_thread = std::thread([this] { Serve(); });
    }
    ~LocalServer()
    {
        // Setting m_stop lets the serve loop leave within one 100 ms select timeout; the join
        // comes before any socket is closed, so the thread never uses a closed listening socket or
        // appends to m_open while it is being walked.
        m_stop = true;
        m_thread.join();
        // Connections kept open by a silent server are closed only here, so a client waiting on
        // one stays blocked until its own timeout or until the server object is destroyed.
        for (SOCKET s : m_open)
            closesocket(s);
        closesocket(m_listen);
        WSACleanup();
    }
    int port() const { return m_port; }
    std::vector<std::string> requests()
    {
        // Returns a copy taken under the lock, so the test can read the list while the serving
        // thread may still be appending to it.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(m_listen, &readable);
            // 100000 microseconds is 100 ms, which bounds how long the destructor waits for the
            // loop to notice m_stop.
            timeval wait = {0, 100000};
            // Winsock ignores select's first argument; a timeout (0) or an error (negative) just
            // goes round again and rechecks m_stop.
            if (select(0, &readable, nullptr, nullptr, &wait) <= 0)
                continue;
            SOCKET client = accept(m_listen, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                continue;
            // In silent mode the connection is accepted but never read or answered; keeping the
            // socket in m_open stops it from being closed, so the client sees an open connection
            // that never replies.
            if (m_silent) {
                m_open.push_back(client);
                continue;
            }
            std::string request;
            char buffer[2048];
            // Only the header block is awaited, up to the blank line; body bytes that arrive in
            // the same recv are kept, later ones are not read. A closed connection or an error
            // (got <= 0) ends the read with what arrived so far.
            while (request.find("\r\n\r\n") == std::string::npos) {
                int got = recv(client, buffer, sizeof(buffer), 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(got));
            }
            {
                // The request is recorded before the reply is sent, so by the time the client has
                // its answer the request is already visible through requests().
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
            }
            // Content-Length 2 matches the two-byte body "ok", and Connection: close together with
            // the shutdown below tells the client that nothing more follows.
            const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            // sizeof counts the array's terminating null, so one is subtracted to send only the
            // text.
            send(client, answer, sizeof(answer) - 1, 0);
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }

    bool m_silent;
    SOCKET m_listen = INVALID_SOCKET;
    int m_port = 0;
    // Atomic because the destructor writes it on the test thread while Serve reads it on the
    // serving thread.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Guards m_requests only; m_open is touched solely by the serving thread until the destructor
    // has joined it.
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<SOCKET> m_open;
};

// Writes the channel as a DWORD into a value under the current user's registry key, creating the
// key if needed; the tests below then find that number in the request line.
void SetChannel(DWORD value)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\BriskoTool\\Mopwise", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    RegSetValueExW(key, L"UnionIdSetup", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

// Points the report at the local server through the environment variable; the suffix is widened
// one byte at a time, so it is expected to be ASCII.
void UseServer(int port, const char* suffix = "")
{
    std::wstring url =
        L"http://127.0.0.1:" + std::to_wstring(port) + std::wstring(suffix, suffix + strlen(suffix));
    SetEnvironmentVariableW(L"DRIVESWEEP_SERVICE_URL", url.c_str());
}

} // namespace

// An unset variable (null) and an empty one both fall back to the default base, and trailing
// slashes of an override are trimmed, so "…:8080//" plus the path yields a single slash.
TEST_CASE(service_address_default_and_override)
{
    SetEnvironmentVariableW(L"DRIVESWEEP_SERVICE_URL", nullptr);
    CHECK(ServiceBaseUrl() == "http://api.drivesweep.example");
    CHECK(UninstallReportUrl(1111) ==
          "http://api.drivesweep.example/api/v1/pub/statistical/uninstall?channel=1111");
    SetEnvironmentVariableW(L"DRIVESWEEP_SERVICE_URL", L"http://127.0.0.1:8080//");
    CHECK(UninstallReportUrl(7) == "http://127.0.0.1:8080/api/v1/pub/statistical/uninstall?channel=7");
    SetEnvironmentVariableW(L"DRIVESWEEP_SERVICE_URL", L"");
    CHECK(ServiceBaseUrl() == "http://api.drivesweep.example");
}

TEST_CASE(report_posts_once_with_the_channel)
{
    SetChannel(2024);
    LocalServer server(false);
    // The "/" suffix shows that a trailing slash on the base does not double the slash in the
    // request path.
    UseServer(server.port(), "/");
    SendUninstallReport();
    // The server thread records the request before it answers.
    std::vector<std::string> requests = server.requests();
    // Exactly one request: after a 200 answer the report is neither retried nor repeated.
    CHECK_EQ(requests.size(), 1u);
    if (requests.empty())
        return;
    const std::string& request = requests.front();
    CHECK(request.rfind("POST /api/v1/pub/statistical/uninstall?channel=2024 HTTP/1.1\r\n", 0) == 0);
    CHECK(request.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n") != std::string::npos);
    CHECK(request.find("\r\nContent-Length: 0\r\n") != std::string::npos);
    // The empty body is sent with an explicit Content-Length of 0 rather than chunked.
    CHECK(request.find("Transfer-Encoding") == std::string::npos);
    // The whole raw request is printed only after a failure, to show what was actually sent.
    if (testing::Failures() > 0)
        std::printf("      request:\n%s\n", request.c_str());

    // Channel 0 is not sent as is: the second request carries 1111, the same channel as in the
    // default URL above.
    SetChannel(0);
    SendUninstallReport();
    requests = server.requests();
    CHECK(requests.size() == 2 &&
          requests[1].rfind("POST /api/v1/pub/statistical/uninstall?channel=1111 HTTP/1.1\r\n", 0) == 0);
}

TEST_CASE(silent_server_times_out)
{
    LocalServer server(true);
    UseServer(server.port());
    // Elapsed time uses unsigned DWORD subtraction, which stays correct even if the tick count
    // wraps between the two reads.
    const DWORD start = GetTickCount();
    SendUninstallReport();
    const DWORD elapsed = GetTickCount() - start;
    // At least 4000 ms shows the report really waited on the silent server instead of failing at
    // once; under 10000 ms shows the wait is bounded.
    if (!CHECK(elapsed >= 4000 && elapsed < 10000))
        std::printf("      report took %lu ms\n", static_cast<unsigned long>(elapsed));
}

TEST_CASE(unreachable_host_does_not_hold_up)
{
    // Nothing listens on this port: the report gives up at once.
    UseServer(9);
    const DWORD start = GetTickCount();
    SendUninstallReport();
    // Under 4000 ms separates a refused connection from the timed wait of the silent-server case.
    CHECK(GetTickCount() - start < 4000);
}

int main(int argc, char** argv)
{
    return testing::RunAll(argc, argv);
}
