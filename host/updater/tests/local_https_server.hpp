// Test-only loopback HTTPS server (https_test_server.mjs under node) with a CA made
// by scripts/make-certs.sh into a scratch folder when the server starts.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "test_files.hpp"

namespace velmo::updater::testing {

class LocalHttpsServer {
 public:
  LocalHttpsServer();  // throws when the certificates or the server cannot be made
  ~LocalHttpsServer();
  LocalHttpsServer(const LocalHttpsServer&) = delete;
  LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

  std::string url(const std::string& path) const { return base_ + path; }
  // PEM of the CA that signed the server's certificate, and of that certificate alone.
  std::string ca_pem() const { return read_text(certs_.path() / "ca.pem"); }
  std::string server_pem() const { return read_text(certs_.path() / "server.pem"); }
  // Files here are served under /files/NAME (see the server script for other routes).
  const ScratchDir& served() const { return served_; }
  // The requests to /hold so far, which are never answered; and a wait (at most 30 s)
  // until there are `count`.
  std::size_t held_requests() const;
  bool wait_until_held(std::size_t count) const;

 private:
  ScratchDir certs_;
  ScratchDir served_;
  pid_t pid_ = 0;
  std::string base_;
};

// A test suite that shares one server: making certificates and starting node takes a while.
class LocalServerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new LocalHttpsServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static const LocalHttpsServer& server() { return *server_; }

 private:
  static inline LocalHttpsServer* server_ = nullptr;
};

}  // namespace velmo::updater::testing
