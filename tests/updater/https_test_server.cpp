/*
 * Makes a short-lived certificate authority and a server certificate signed by it, then serves
 * HTTPS with them from a background thread. Routes belong between construction and start(), and
 * url() has a usable port once start() has bound one. The destructor stops the listener before
 * joining its thread.
 */
#include "tests/updater/https_test_server.h"

#include <chrono>
#include <stdexcept>

#include "tests/support/temp_folder.h"
#include "tests/updater/quiet_command.h"

namespace palvix::updater::testing {

using test_support::read_file;
using test_support::write_file;
namespace {

void openssl(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/openssl");
  run_quietly(args);
}

}  // namespace

HttpsTestServer::HttpsTestServer(const std::filesystem::path& dir) : dir_(dir) {
  std::filesystem::create_directories(dir_);
  const auto p = [&](const char* name) { return (dir_ / name).string(); };
  // Clients match an IP address in the URL against subjectAltName, so the address that url() uses
  // has to be listed here.
  write_file(dir_ / "server.ext",
             "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
             "extendedKeyUsage=serverAuth\n");
  openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
           "-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Palvix Test CA",
           "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
           "keyUsage=critical,keyCertSign"});
  openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           p("server.key"), "-out", p("server.csr"), "-subj", "/CN=127.0.0.1"});
  openssl({"x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
           "-CAcreateserial", "-out", p("server.pem"), "-days", "2", "-extfile", p("server.ext")});
  server_ = std::make_unique<httplib::SSLServer>(p("server.pem").c_str(), p("server.key").c_str());
  if (!server_->is_valid()) throw std::runtime_error("TLS server set-up failed");
}

void HttpsTestServer::start() {
  // Binding happens on the calling thread, so port_ is set before start() returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind the test server");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Polls at most 500 times 10 ms, about 5 s, for the listener thread to come up.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

HttpsTestServer::~HttpsTestServer() {
  server_->stop();
  // Without start() there is no thread to join; destroying a joinable std::thread would terminate
  // the process.
  if (thread_.joinable()) thread_.join();
}

std::string HttpsTestServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace palvix::updater::testing
