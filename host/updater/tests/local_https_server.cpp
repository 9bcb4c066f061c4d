// Starts node with the test server script and reads the port it prints.
#include "local_https_server.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velmo::updater::testing {

LocalHttpsServer::LocalHttpsServer() {
  std::string make_certs = "bash '" VELMO_REPO_DIR "/scripts/make-certs.sh' '" + certs_.path().string() + "'";
  if (std::system(make_certs.c_str()) != 0) throw std::runtime_error("scripts/make-certs.sh failed");

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string node = VELMO_NODE, script = VELMO_UPDATER_TEST_DIR "/https_test_server.mjs";
  std::string cert = (certs_.path() / "server.pem").string(), key = (certs_.path() / "server.key").string();
  std::string root = served_.path().string();
  char* argv[] = {node.data(), script.data(), cert.data(), key.data(), root.data(), nullptr};
  int spawned = posix_spawn(&pid_, node.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string line;
  char c;
  while (spawned == 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  if (spawned != 0 || line.rfind("listening ", 0) != 0) {
    throw std::runtime_error("the test HTTPS server did not start: " + line);
  }
  base_ = "https://127.0.0.1:" + line.substr(10);
}

std::size_t LocalHttpsServer::held_requests() const {
  const std::string held = read_text(served_.path() / "held");
  return static_cast<std::size_t>(std::count(held.begin(), held.end(), '\n'));
}

bool LocalHttpsServer::wait_until_held(std::size_t count) const {
  using namespace std::chrono_literals;
  for (auto deadline = std::chrono::steady_clock::now() + 30s; held_requests() < count;) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

LocalHttpsServer::~LocalHttpsServer() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace velmo::updater::testing
