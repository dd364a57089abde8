#pragma once
// The records of the agent command protocol, with the writers of the side
// that sends each and the readers of the side that receives it. A writer
// appends the bencoded record to a body that already holds the command; a
// reader takes it from the body's current position and leaves every field
// whose key is absent (or of another type) at its default.
#include <cstdint>
#include <string>

#include "core/BaseFile.h"

namespace Agent {

enum Command : int {
    kCmdClientRegister = 8000,
    kCmdClientUnregister = 8001,
    kCmdTaskCheck = 8002,
    kCmdTaskStatus = 8003,
    kCmdTaskDownload = 8004,
    kCmdWaitForInstance = 8005,
    kCmdRequestResult = 8006,
};

// Every message body starts with this capacity.
constexpr int32_t kDataGramCapacity = 256;

struct cmdClientRegister {
    cmdClientRegister() = default;
    // The launcher's record: its token is made at once for the current minute.
    explicit cmdClientRegister(int gameId);

    int gameid = 0;
    std::string hash;
};

struct cmdTaskCheck {
    std::string url;
    std::string targetpath;  // 8-bit text in the system's ANSI code page
};

struct cmdTaskDownload {
    cmdTaskDownload() = default;
    explicit cmdTaskDownload(std::string u) : url(std::move(u)) {}
    std::string url;
};

struct cmdWaitForInstance {
    cmdWaitForInstance() = default;
    explicit cmdWaitForInstance(std::string id) : app_instance_id(std::move(id)) {}
    std::string app_instance_id;
};

struct TaskStatus {
    TaskStatus() = default;
    TaskStatus(std::string u, std::string target, int64_t gameId)
        : url(std::move(u)), targetpath(std::move(target)), id(gameId)
    {
    }

    std::string url;
    std::string targetpath;
    int status = 0;  // 0 checking, 1 downloading, 2 finished
    bool is_upload_mode = true;
    bool is_paused = true;
    float progress = 0.0f;
    int num_seeds = 0;
    int num_peers = 0;
    // Whole 64-bit counts: a torrent may hold more than 2 GiB.
    int64_t bytes_done = 0;
    int64_t bytes_total = 0;
    int64_t id = 0;
    std::string error_message;  // UTF-8, as the torrent session gives it
};

struct cmdRequestResult {
    cmdRequestResult() = default;
    cmdRequestResult(int cmd, int code, std::string message)
        : command(static_cast<int16_t>(cmd)), err_code(code), err_message(std::move(message))
    {
    }

    int command = 0;  // the request answered; the agent holds it as 16 bits
    int err_code = 0;
    std::string err_message;
};

// The launcher's side.
void WriteClientRegister(BaseFile& body, const cmdClientRegister& record);
void WriteTaskCheck(BaseFile& body, const cmdTaskCheck& record);
void WriteTaskDownload(BaseFile& body, const cmdTaskDownload& record);
void WriteWaitForInstance(BaseFile& body, const cmdWaitForInstance& record);
bool ReadTaskStatus(BaseFile& body, TaskStatus& record);
bool ReadRequestResult(BaseFile& body, cmdRequestResult& record);

// The agent's side. Each reader returns whether the record decoded; the
// caller tells a cut block by the body's read-error flag.
void WriteTaskStatus(BaseFile& body, const TaskStatus& record);
void WriteRequestResult(BaseFile& body, const cmdRequestResult& record);
bool ReadClientRegister(BaseFile& body, cmdClientRegister& record);
bool ReadTaskCheck(BaseFile& body, cmdTaskCheck& record);
bool ReadTaskDownload(BaseFile& body, cmdTaskDownload& record);
bool ReadWaitForInstance(BaseFile& body, cmdWaitForInstance& record);

}  // namespace Agent
