// The benchmark's launcher: runs one program and tells what it cost. The program's standard
// output and error go to /dev/null (its own outputs are the files it is told to write).
// The CPU time (user plus system) comes from wait4; the peak resident set is the program's
// own: its VmHWM, read from /proc when it is about to exit (it is traced for that stop
// alone), since ru_maxrss also counts what the forking process held before the exec.
// Where the program cannot be traced, ru_maxrss is given instead, and says so.
//
// Usage: measure PROGRAM [ARGUMENT...]
// Prints one line: "cpu SECONDS user SECONDS sys SECONDS peak_kib KIB peak_from hwm|rusage";
// exits 1 when the program did not exit with 0 (its status on standard error).
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// The VmHWM line of /proc/PID/status in KiB; -1 when it cannot be read.
long HighWaterKib(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(file);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: measure PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("measure: fork");
    return 2;
  }
  if (pid == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    // Stops at the exec; failure to be traced only costs the exact peak.
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(argv[1], argv + 1);
    _exit(127);
  }

  long peak = -1;
  int status = 0;
  rusage usage{};
  bool traced = false;
  for (;;) {
    if (wait4(pid, &status, 0, &usage) < 0) {
      if (errno == EINTR) continue;
      std::perror("measure: wait4");
      return 2;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    const int signal = WSTOPSIG(status);
    int pass = 0;
    if (signal == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXIT) {
      peak = HighWaterKib(pid);
    } else if (signal == SIGTRAP && !traced) {
      // The stop after the exec: from now on only the exit stops it.
      traced = ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                      reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL)) == 0;
    } else {
      pass = signal;
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
  }
  const bool fromHwm = peak >= 0;
  if (!fromHwm) peak = usage.ru_maxrss;
  const double user = Seconds(usage.ru_utime);
  const double system = Seconds(usage.ru_stime);
  std::printf("cpu %.6f user %.6f sys %.6f peak_kib %ld peak_from %s\n", user + system, user,
              system, peak, fromHwm ? "hwm" : "rusage");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (WIFSIGNALED(status)) {
      std::fprintf(stderr, "measure: %s ended by signal %d\n", argv[1], WTERMSIG(status));
    } else {
      std::fprintf(stderr, "measure: %s exited with %d\n", argv[1], WEXITSTATUS(status));
    }
    return 1;
  }
  return 0;
}
