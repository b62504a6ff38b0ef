#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace palvix::updater::testing {

// An HTTPS server on 127.0.0.1 with a certificate from a throwaway CA (made with the openssl
// tool). Clients trust it through ca_file().
class HttpsTestServer {
 public:
  explicit HttpsTestServer(const std::filesystem::path& dir);
  ~HttpsTestServer();

  httplib::Server& routes() { return *server_; }
  void start();

  std::string url(const std::string& path) const;
  std::string ca_file() const { return (dir_ / "ca.pem").string(); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace palvix::updater::testing
