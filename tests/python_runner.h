// Runs the tests' python3 commands (the reference reader python3-openpyxl,
// zipfile and csv checks) in one python3 process per test process.
//
// Starting python3 and importing openpyxl costs about half a second of
// processor time, more than most of the tests' scripts take to run, and the
// suites run a few hundred of them in each build. The command keeps the
// form a shell takes ("/usr/bin/python3 'script.py' 'a.xlsx' > out.txt"):
// the runner reads it as the shell would, runs the script or the -c code in
// its python3 with that argv, in the caller's folder, and gives back the
// exit status and the output. A command it cannot read so (a pipe, a $, an
// option other than -c) runs through the shell as before, as does every
// command when the runner cannot start.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <utility>

extern char** environ;

namespace test_python {

namespace detail {

// The server: reads requests (the caller's folder and the command, each as
// its length on a line and its bytes), answers "ran STATUS OUT ERR" or
// "shell" on a line, then the output's bytes and the error output's.
inline constexpr const char* server_code = R"PY(
import gc, io, os, runpy, shlex, sys, traceback, warnings
try:
    import openpyxl  # noqa: F401  imported once for every script
    import openpyxl.reader.excel, openpyxl.reader.drawings  # noqa: F401
except Exception:
    pass
requests, answers = sys.stdin.buffer, sys.stdout.buffer
sys.stdin = open(os.devnull)
base_modules = set(sys.modules)

# What a script may change of the reader it shares with the next: the
# names of its modules (a script may put its own class in place of one).
def shared_names():
    return {name: dict(module.__dict__) for name, module in list(sys.modules.items())
            if module is not None and name.split('.')[0] in ('openpyxl', 'et_xmlfile', 'zipfile', 'csv', 'xml')}
base_filters = list(warnings.filters)
base_path = list(sys.path)
home = os.getcwd()

def field():
    line = requests.readline()
    if not line:
        sys.exit(0)
    return requests.read(int(line)).decode('utf-8', 'surrogateescape')

def read_command(command):
    if '$' in command or '`' in command:
        return None
    lexer = shlex.shlex(command, posix=True, punctuation_chars=True)
    lexer.whitespace_split = True
    words = list(lexer)
    if not words or words[0] not in ('/usr/bin/python3', 'python3'):
        return None
    argv, stdout_file, merge, quiet = [], None, False, False
    i = 1
    while i < len(words):
        w = words[i]
        if w == '2' and i + 2 < len(words) and words[i + 1] == '>&' and words[i + 2] == '1':
            merge = True; i += 3; continue
        if w == '2' and i + 2 < len(words) and words[i + 1] == '>' and words[i + 2] == '/dev/null':
            quiet = True; i += 3; continue
        if w == '>' and i + 1 < len(words):
            stdout_file = words[i + 1]; i += 2; continue
        if w in ('|', '||', '&', '&&', ';', '<', '>', '>>', '>&', '(', ')', '<<', '>|'):
            return None
        argv.append(w); i += 1
    if not argv or (argv[0].startswith('-') and argv[0] != '-c') or (argv[0] == '-c' and len(argv) < 2):
        return None
    return argv, stdout_file, merge, quiet

def run(argv):
    if argv[0] == '-c':
        sys.argv = ['-c'] + argv[2:]
        code = compile(argv[1], '<string>', 'exec')
        exec(code, {'__name__': '__main__', '__builtins__': __builtins__})
    else:
        sys.argv = list(argv)
        sys.path[:] = [os.path.dirname(os.path.abspath(argv[0]))] + base_path[1:]
        runpy.run_path(argv[0], run_name='__main__')

while True:
    folder, command = field(), field()
    read = read_command(command)
    if read is None:
        answers.write(b'shell\n'); answers.flush(); continue
    argv, stdout_file, merge, quiet = read
    out_bytes, err_bytes = io.BytesIO(), io.BytesIO()
    out = io.TextIOWrapper(out_bytes, encoding='utf-8', errors='surrogateescape', write_through=True)
    err = out if merge else io.TextIOWrapper(err_bytes, encoding='utf-8', errors='surrogateescape',
                                             write_through=True)
    status = 0
    base_names = shared_names()
    try:
        os.chdir(folder)
        warnings.filters[:] = base_filters
        warnings._filters_mutated()
        sys.stdout, sys.stderr = out, err
        run(argv)
    except SystemExit as e:
        if e.code is None:
            status = 0
        elif isinstance(e.code, int):
            status = e.code & 0xff
        else:
            print(e.code, file=sys.stderr)
            status = 1
    except BaseException:
        traceback.print_exc()
        status = 1
    finally:
        try:
            sys.stdout.flush(); sys.stderr.flush()
        except Exception:
            pass
        # What the script left behind is collected now, as its process would
        # end, and says nothing into the next script's output.
        sys.stdout = sys.stderr = open(os.devnull, 'w')
        gc.collect()
        sys.stdout.close()
        sys.stdout, sys.stderr = sys.__stdout__, sys.__stderr__
        for name, names in base_names.items():
            module = sys.modules.get(name)
            if module is not None and module.__dict__ != names:
                for key in set(module.__dict__) - set(names):
                    del module.__dict__[key]
                module.__dict__.update(names)
        sys.path[:] = base_path
        for name in set(sys.modules) - base_modules:
            del sys.modules[name]
        os.chdir(home)
    text = out_bytes.getvalue()
    error = b'' if (merge or quiet) else err_bytes.getvalue()
    if stdout_file is not None:
        try:
            with open(os.path.join(folder, stdout_file), 'wb') as f:
                f.write(text)
        except OSError as e:
            error += ('cannot write %s: %s\n' % (stdout_file, e)).encode()
            status = status or 1
        text = b''
    answers.write(b'ran %d %d %d\n' % (status, len(text), len(error)))
    answers.write(text); answers.write(error); answers.flush()
)PY";

class server_t {
public:
    ~server_t() { stop(); }

    // Runs the command; false when it is to run through the shell.
    bool run(const std::string& command, int& status, std::string& out, std::string& err) {
        if (!started_ && !start()) return false;
        std::error_code ec;
        const std::string folder = std::filesystem::current_path(ec).string();
        if (ec) return false;
        const std::string request = std::to_string(folder.size()) + "\n" + folder + std::to_string(command.size()) +
                                    "\n" + command;
        if (!write_all(request)) return restart_and_fail();
        std::string line;
        if (!read_line(line)) return restart_and_fail();
        if (line == "shell") return false;
        unsigned long long out_size = 0, err_size = 0;
        if (std::sscanf(line.c_str(), "ran %d %llu %llu", &status, &out_size, &err_size) != 3)
            return restart_and_fail();
        if (!read_bytes(out, out_size) || !read_bytes(err, err_size)) return restart_and_fail();
        return true;
    }

private:
    bool start() {
        started_ = true;  // tried once: a runner that cannot start leaves every command to the shell
        if (::access("/usr/bin/python3", X_OK) != 0) return false;
        int to_server[2], from_server[2];
        if (::pipe(to_server) != 0) return false;
        if (::pipe(from_server) != 0) {
            ::close(to_server[0]), ::close(to_server[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
        for (const int fd : {to_server[0], to_server[1], from_server[0], from_server[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        std::string code = server_code;
        char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>("-c"), code.data(), nullptr};
        const int failed = ::posix_spawn(&pid_, "/usr/bin/python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_server[0]), ::close(from_server[1]);
        if (failed != 0) {
            ::close(to_server[1]), ::close(from_server[0]);
            pid_ = -1;
            return false;
        }
        to_ = ::fdopen(to_server[1], "w");
        from_ = ::fdopen(from_server[0], "r");
        // A server that died must not kill the test with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        running_ = to_ && from_;
        return running_;
    }

    void stop() {
        if (to_) std::fclose(to_);
        if (from_) std::fclose(from_);
        to_ = from_ = nullptr;
        if (pid_ > 0) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
        running_ = false;
    }

    // A broken exchange: the server is restarted for the next command and
    // this one runs through the shell.
    bool restart_and_fail() {
        stop();
        started_ = false;
        return false;
    }

    bool write_all(const std::string& bytes) {
        return running_ && std::fwrite(bytes.data(), 1, bytes.size(), to_) == bytes.size() && std::fflush(to_) == 0;
    }
    bool read_line(std::string& line) {
        line.clear();
        for (int c; (c = std::fgetc(from_)) != EOF;) {
            if (c == '\n') return true;
            line.push_back(char(c));
        }
        return false;
    }
    bool read_bytes(std::string& bytes, unsigned long long size) {
        bytes.assign(size, '\0');
        return size == 0 || std::fread(bytes.data(), 1, size, from_) == size;
    }

    bool started_ = false;
    bool running_ = false;
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

inline std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}
inline server_t& server() {
    static server_t one;
    return one;
}

// What a wait status holds for an exit code.
inline int wait_status(int code) { return (code & 0xff) << 8; }

// Whether the command runs python3, the commands the runner takes.
inline bool runs_python(const std::string& command) {
    return command.rfind("/usr/bin/python3 ", 0) == 0 || command.rfind("python3 ", 0) == 0;
}

inline std::pair<int, std::string> through_shell(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, "cannot run " + command};
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    return {::pclose(pipe), out};
}

}  // namespace detail

// As popen(command) read to its end and pclose: the wait status and what
// the command printed to its standard output (its error output goes where
// the command sends it, to the test's error output by default).
inline std::pair<int, std::string> capture(const std::string& command) {
    if (detail::runs_python(command)) {
        const std::lock_guard guard(detail::lock());
        int code = 0;
        std::string out, err;
        if (detail::server().run(command, code, out, err)) {
            if (!err.empty()) std::cerr << err << std::flush;
            return {detail::wait_status(code), out};
        }
    }
    return detail::through_shell(command);
}

// As std::system(command): the wait status; the output goes to the test's
// own output unless the command sends it to a file.
inline int system(const std::string& command) {
    if (detail::runs_python(command)) {
        const std::lock_guard guard(detail::lock());
        int code = 0;
        std::string out, err;
        if (detail::server().run(command, code, out, err)) {
            if (!out.empty()) std::cout << out << std::flush;
            if (!err.empty()) std::cerr << err << std::flush;
            return detail::wait_status(code);
        }
    }
    return std::system(command.c_str());
}

}  // namespace test_python
