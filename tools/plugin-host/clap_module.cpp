/*
 * Loads a CLAP module, creates one of its plug-ins and drives it through activation, audio blocks,
 * parameters and state, or asks its discovery providers for their presets. ClapInstance gets the
 * factory from ClapModule, hands it the ClapHost's record and attaches the created plug-in to that
 * host, so that pump() can deliver callbacks, timers and descriptor events. Calls in the other
 * direction land in ClapHostCallbacks, which log them in the ClapHost under its mutex. A
 * thread-local depth counter, raised around audio-side calls, decides the thread-check answers.
 * The module and the host must both outlive the instance: one holds the code behind its function
 * pointers, the other the record the plug-in was created with.
 */
#include "clap_module.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <poll.h>
#include <pthread.h>
#endif

namespace {

// The value serves as an identity to compare for equality: the ClapHost constructor stores it and
// isMainThread() compares against it. The detour through void* lets the same cast compile whether
// pthread_t is an integer or a pointer.
std::uintptr_t currentThread() {
#if defined(_WIN32)
    return static_cast<std::uintptr_t>(GetCurrentThreadId());
#else
    return reinterpret_cast<std::uintptr_t>(reinterpret_cast<void*>(pthread_self()));
#endif
}

// Inside one of the plug-in's audio-thread functions, on this thread.
thread_local int audioCallDepth = 0;

// Scope guard for a call into the plug-in: the destructor lowers the depth on every way out, early
// returns included. A counter instead of a flag keeps the answer right if guards nest, since
// leaving the inner one still leaves the depth above zero.
struct AudioCall {
    AudioCall() { ++audioCallDepth; }
    ~AudioCall() { --audioCallDepth; }
};

// Constructing a std::string from a null pointer is undefined, and strings handed over by a
// plug-in may be null, so they pass through here before they are stored or joined.
std::string orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// Reads a fixed-size character array that may be filled to its last byte without a terminator.
// With capacity 4, the bytes "abcd" give "abcd", and "ab" followed by a zero gives "ab"; nothing
// past the capacity is read.
std::string clapText(const char* field, std::size_t capacity) {
    return std::string(field, strnlen(field, capacity));
}

// ---- Module ------------------------------------------------------------------

const clap_plugin_entry* clapEntryOf(const PluginModule& library) {
    // The symbol is a data record, not a function, so its address is cast to the entry type
    // directly. The result points into the library and dies with it.
    return static_cast<const clap_plugin_entry*>(library.symbol(kClapEntrySymbol));
}

ClapModule::~ClapModule() { unload(); }

// Can be called again on a loaded module: the earlier one is shut down first. On failure the
// object is left without an entry, lastError tells why, and modulePath still names the path that
// was tried.
bool ClapModule::load(const std::string& path) {
    unload();
    modulePath = path;
    if (!library.load(path)) {
        lastError = library.error();
        return false;
    }
    const clap_plugin_entry* found = clapEntryOf(library);
    if (!found) {
        lastError = path + " is not a CLAP module (no clap_entry)";
    } else if (!clap_version_is_compatible(found->clap_version)) {
        // The version is checked before the function pointers are looked at, because the rest of
        // the record has a known layout only if the version is compatible.
        lastError = path + " names CLAP " + std::to_string(found->clap_version.major) + "." +
                    std::to_string(found->clap_version.minor) + ", which this host does not speak";
    } else if (!found->init || !found->deinit || !found->get_factory) {
        lastError = path + " has an incomplete clap_entry";
    } else if (!found->init(path.c_str())) {
        lastError = path + " refused to initialize";
    } else {
        // Set only once init() has succeeded. unload() takes a non-null entryRecord as the sign
        // that deinit() is due, so a refused or incomplete entry must not be stored.
        entryRecord = found;
        return true;
    }
    // Reached by every failed check above. The library goes without deinit(), since no successful
    // init() came before.
    library.unload();
    return false;
}

// deinit() is code inside the library, so it has to run before the library is unloaded. Clearing
// the pointer makes a second call, such as the destructor's after an explicit unload, skip
// deinit().
void ClapModule::unload() {
    if (entryRecord) entryRecord->deinit();
    entryRecord = nullptr;
    library.unload();
}

// Gives null both when no module is loaded and when the module lacks the factory, so callers have
// one case to check.
const void* ClapModule::factory(const char* id) const {
    return entryRecord ? entryRecord->get_factory(id) : nullptr;
}

const clap_plugin_factory* ClapModule::pluginFactory() const {
    return static_cast<const clap_plugin_factory*>(factory(CLAP_PLUGIN_FACTORY_ID));
}

// Tries the current id first and the compatibility id second; either answer is used through the
// same struct type.
const clap_preset_discovery_factory* ClapModule::presetDiscoveryFactory() const {
    const void* found = factory(CLAP_PRESET_DISCOVERY_FACTORY_ID);
    if (!found) found = factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT);
    return static_cast<const clap_preset_discovery_factory*>(found);
}

// Position in the list equals the factory's index, because entries are stored as they come, null
// ones too. The descriptors belong to the module and must not be used after unload().
std::vector<const clap_plugin_descriptor*> ClapModule::descriptors() const {
    std::vector<const clap_plugin_descriptor*> list;
    const clap_plugin_factory* plugins = pluginFactory();
    if (!plugins) return list;
    const std::uint32_t count = plugins->get_plugin_count(plugins);
    for (std::uint32_t i = 0; i < count; ++i) list.push_back(plugins->get_plugin_descriptor(plugins, i));
    return list;
}

// ---- Host --------------------------------------------------------------------

// The host's functions: each finds its ClapHost through host_data and
// records the call. None lets an exception out into the plug-in.
struct ClapHostCallbacks {
    // host_data is set to the ClapHost's own address in its constructor, which is what makes this
    // cast valid.
    static ClapHost& of(const clap_host* host) { return *static_cast<ClapHost*>(host->host_data); }
    // If storing the entry throws, the entry is lost and the plug-in's call goes on; the log is
    // best effort.
    static void note(const clap_host* host, std::string call) {
        try {
            of(host).note(std::move(call));
        } catch (...) {
        }
    }

    // Answers in steps: null arguments, then the record of the query, then the withheld list, then
    // the table of known ids. The lock covers just the shared lists; the extension records are
    // static constants and need none.
    static const void* CLAP_ABI getExtension(const clap_host* host, const char* id) {
        if (!host || !id) return nullptr;
        ClapHost& self = of(host);
        try {
            std::lock_guard<std::mutex> lock(self.mutex);
            // Recorded before the withheld check, so extensionQueries() also shows ids that were
            // asked for and denied.
            self.queries.push_back(id);
            if (std::find(self.withheld.begin(), self.withheld.end(), id) != self.withheld.end()) return nullptr;
        } catch (...) {
            return nullptr;
        }
        // Ids are compared by content, because the plug-in passes its own copy of the string and
        // the addresses would differ.
        const std::string name = id;
        if (name == CLAP_EXT_THREAD_CHECK) return &threadCheck;
        if (name == CLAP_EXT_LOG) return &log;
        if (name == CLAP_EXT_PARAMS) return &params;
        if (name == CLAP_EXT_STATE) return &state;
        if (name == CLAP_EXT_LATENCY) return &latency;
        if (name == CLAP_EXT_TAIL) return &tail;
        if (name == CLAP_EXT_AUDIO_PORTS) return &audioPorts;
        if (name == CLAP_EXT_AUDIO_PORTS_CONFIG) return &audioPortsConfig;
        if (name == CLAP_EXT_GUI) return &gui;
        if (name == CLAP_EXT_TIMER_SUPPORT) return &timerSupport;
#if !defined(_WIN32)
        // Left out on Windows, where a query for this id falls through to the final null.
        if (name == CLAP_EXT_POSIX_FD_SUPPORT) return &posixFdSupport;
#endif
        if (name == CLAP_EXT_PRESET_LOAD || name == CLAP_EXT_PRESET_LOAD_COMPAT) return &presetLoad;
        return nullptr;
    }
    static void CLAP_ABI requestRestart(const clap_host* host) {
        // The counter goes up before the log entry is made, so the request counts even if the
        // entry cannot be stored.
        ++of(host).restartRequests;
        note(host, "request_restart");
    }
    static void CLAP_ABI requestProcess(const clap_host* host) {
        ++of(host).processRequests;
        note(host, "request_process");
    }
    static void CLAP_ABI requestCallback(const clap_host* host) {
        // pump() takes this counter back to zero and turns it into a call of on_main_thread().
        ++of(host).callbackRequests;
        note(host, "request_callback");
    }

    // One system thread can play both roles. If the thread that built the host calls process(),
    // the depth is 1 inside it, so the plug-in is told "audio, not main"; after the return the
    // depth is 0 and the same thread counts as main again.
    static bool CLAP_ABI isMainThread(const clap_host* host) {
        return audioCallDepth == 0 && currentThread() == of(host).mainThread;
    }
    // Rests on the depth alone, not on a thread id. A thread the plug-in started itself has depth
    // 0 and is not the main thread, so it gets false from both checks.
    static bool CLAP_ABI isAudioThread(const clap_host*) { return audioCallDepth > 0; }
    static constexpr clap_host_thread_check threadCheck{isMainThread, isAudioThread};

    static void CLAP_ABI logMessage(const clap_host* host, clap_log_severity severity, const char* msg) {
        ClapHost& self = of(host);
        try {
            std::lock_guard<std::mutex> lock(self.mutex);
            // The text is copied, so the plug-in may reuse its buffer as soon as the call returns.
            self.messages.push_back({severity, orEmpty(msg)});
        } catch (...) {
        }
    }
    static constexpr clap_host_log log{logMessage};

    static void CLAP_ABI paramsRescan(const clap_host* host, clap_param_rescan_flags flags) {
        note(host, "params.rescan " + std::to_string(flags));
    }
    static void CLAP_ABI paramsClear(const clap_host* host, clap_id id, clap_param_clear_flags flags) {
        note(host, "params.clear " + std::to_string(id) + " " + std::to_string(flags));
    }
    static void CLAP_ABI paramsRequestFlush(const clap_host* host) { note(host, "params.request_flush"); }
    static constexpr clap_host_params params{paramsRescan, paramsClear, paramsRequestFlush};

    static void CLAP_ABI markDirty(const clap_host* host) { note(host, "state.mark_dirty"); }
    static constexpr clap_host_state state{markDirty};

    static void CLAP_ABI latencyChanged(const clap_host* host) {
        ++of(host).latencyChanges;
        note(host, "latency.changed");
    }
    static constexpr clap_host_latency latency{latencyChanged};

    static void CLAP_ABI tailChanged(const clap_host* host) { note(host, "tail.changed"); }
    static constexpr clap_host_tail tail{tailChanged};

    static bool CLAP_ABI rescanFlagSupported(const clap_host*, std::uint32_t flag) {
        // Accepts any non-empty combination of bits 0 to 5: 0x01 and 0x21 pass, while 0 and 0x40
        // do not.
        return flag != 0 && (flag & ~0x3Fu) == 0;
    }
    static void CLAP_ABI audioPortsRescan(const clap_host* host, std::uint32_t flags) {
        note(host, "audio_ports.rescan " + std::to_string(flags));
    }
    static constexpr clap_host_audio_ports audioPorts{rescanFlagSupported, audioPortsRescan};

    static void CLAP_ABI configRescan(const clap_host* host) { note(host, "audio_ports_config.rescan"); }
    static constexpr clap_host_audio_ports_config audioPortsConfig{configRescan};

    static void CLAP_ABI resizeHintsChanged(const clap_host* host) { note(host, "gui.resize_hints_changed"); }
    static bool CLAP_ABI requestResize(const clap_host* host, std::uint32_t width, std::uint32_t height) {
        note(host, "gui.request_resize " + std::to_string(width) + " " + std::to_string(height));
        return false;  // the window is the host's: a fixed size here
    }
    static bool CLAP_ABI requestShow(const clap_host* host) {
        note(host, "gui.request_show");
        // Show and hide are logged but declined; the false tells the plug-in that nothing happened
        // on the host's side.
        return false;
    }
    static bool CLAP_ABI requestHide(const clap_host* host) {
        note(host, "gui.request_hide");
        return false;
    }
    static void CLAP_ABI guiClosed(const clap_host* host, bool wasDestroyed) {
        note(host, std::string("gui.closed ") + (wasDestroyed ? "1" : "0"));
    }
    static constexpr clap_host_gui gui{resizeHintsChanged, requestResize, requestShow, requestHide, guiClosed};

    // The id is drawn from nextTimer under the lock, so two threads cannot get the same one. The
    // period is stored and logged, but pump() fires timers once per call without consulting it.
    static bool CLAP_ABI registerTimer(const clap_host* host, std::uint32_t periodMs, clap_id* timerId) {
        if (!timerId) return false;
        ClapHost& self = of(host);
        try {
            std::lock_guard<std::mutex> lock(self.mutex);
            const clap_id id = self.nextTimer++;
            self.timerList.push_back({id, periodMs});
            self.callLog.push_back("timer.register " + std::to_string(periodMs));
            *timerId = id;
            return true;
        } catch (...) {
            return false;
        }
    }
    static bool CLAP_ABI unregisterTimer(const clap_host* host, clap_id timerId) {
        ClapHost& self = of(host);
        try {
            std::lock_guard<std::mutex> lock(self.mutex);
            // Logged before the lookup, so an attempt with an unknown id shows in the log although
            // it returns false.
            self.callLog.push_back("timer.unregister " + std::to_string(timerId));
            auto& list = self.timerList;
            const auto found = std::find_if(list.begin(), list.end(), [&](const ClapHostTimer& t) { return t.id == timerId; });
            if (found == list.end()) return false;
            list.erase(found);
            return true;
        } catch (...) {
            return false;
        }
    }
    static constexpr clap_host_timer_support timerSupport{registerTimer, unregisterTimer};

    static bool CLAP_ABI registerFd(const clap_host* host, int fd, clap_posix_fd_flags flags) {
        ClapHost& self = of(host);
        try {
            std::lock_guard<std::mutex> lock(self.mutex);
            self.callLog.push_back("fd.register " + std::to_string(fd) + " " + std::to_string(flags));
            auto& list = self.fdList;
            // Negative descriptors and ones already listed are refused. That keeps one entry per
            // descriptor, which modifyFd() and unregisterFd() rely on when they stop at the first
            // match. The refused attempt has already been logged.
            if (fd < 0 || std::any_of(list.begin(), list.end(), [&](const ClapHostFd& f) { return f.fd == fd; }))
                return false;
            list.push_back({fd, flags});
            return true;
        } catch (...) {
            return false;
        }
    }
    static bool CLAP_ABI modifyFd(const clap_host* host, int fd, clap_posix_fd_flags flags) {
        ClapHost& self = of(host);
        try {
            std::lock_guard<std::mutex> lock(self.mutex);
            self.callLog.push_back("fd.modify " + std::to_string(fd) + " " + std::to_string(flags));
            for (ClapHostFd& entry : self.fdList)
                if (entry.fd == fd) {
                    // Replaces the flags as a whole instead of adding to them; the next pump()
                    // builds its poll set from the new value.
                    entry.flags = flags;
                    return true;
                }
            return false;
        } catch (...) {
            return false;
        }
    }
    static bool CLAP_ABI unregisterFd(const clap_host* host, int fd) {
        ClapHost& self = of(host);
        try {
            std::lock_guard<std::mutex> lock(self.mutex);
            self.callLog.push_back("fd.unregister " + std::to_string(fd));
            auto& list = self.fdList;
            const auto found = std::find_if(list.begin(), list.end(), [&](const ClapHostFd& f) { return f.fd == fd; });
            if (found == list.end()) return false;
            list.erase(found);
            return true;
        } catch (...) {
            return false;
        }
    }
    static constexpr clap_host_posix_fd_support posixFdSupport{registerFd, modifyFd, unregisterFd};

    static void CLAP_ABI presetError(const clap_host* host, std::uint32_t kind, const char* location,
                                     const char* loadKey, std::int32_t osError, const char* msg) {
        // Null strings become empty but keep their separators. Kind 1 with no location, no load
        // key, error 2 and message "x" gives "preset_load.on_error 1", three spaces, then "2 x".
        note(host, "preset_load.on_error " + std::to_string(kind) + " " + orEmpty(location) + " " + orEmpty(loadKey) +
                       " " + std::to_string(osError) + " " + orEmpty(msg));
    }
    static void CLAP_ABI presetLoaded(const clap_host* host, std::uint32_t kind, const char* location,
                                      const char* loadKey) {
        note(host, "preset_load.loaded " + std::to_string(kind) + " " + orEmpty(location) + " " + orEmpty(loadKey));
    }
    static constexpr clap_host_preset_load presetLoad{presetError, presetLoaded};
};

// The thread that constructs the host counts as the main thread from then on, so construct it on
// the thread that will create the plug-in and call pump().
ClapHost::ClapHost() : mainThread(currentThread()) {
    record.clap_version = CLAP_VERSION;
    // The record carries this object's address to the plug-in, so the host must stay where it is
    // while a plug-in uses it.
    record.host_data = this;
    record.name = "Gmk-5804-DVQ tools";
    record.vendor = "Gmk";
    record.url = "";
    record.version = "1.0";
    record.get_extension = ClapHostCallbacks::getExtension;
    record.request_restart = ClapHostCallbacks::requestRestart;
    record.request_process = ClapHostCallbacks::requestProcess;
    record.request_callback = ClapHostCallbacks::requestCallback;
}

void ClapHost::note(std::string call) {
    std::lock_guard<std::mutex> lock(mutex);
    callLog.push_back(std::move(call));
}

// This and the getters below return copies made under the lock. The caller can walk the result
// while plug-in threads go on logging.
std::vector<std::string> ClapHost::calls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return callLog;
}

// Matches by prefix, so "timer.register" finds "timer.register 30" whatever the period. An entry
// shorter than the prefix does not match, and an empty prefix matches as soon as anything was
// logged.
bool ClapHost::called(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(mutex);
    return std::any_of(callLog.begin(), callLog.end(),
                       [&](const std::string& call) { return call.compare(0, prefix.size(), prefix) == 0; });
}

std::vector<std::string> ClapHost::extensionQueries() const {
    std::lock_guard<std::mutex> lock(mutex);
    return queries;
}

std::vector<ClapLogMessage> ClapHost::logMessages() const {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
}

std::vector<ClapHostTimer> ClapHost::timers() const {
    std::lock_guard<std::mutex> lock(mutex);
    return timerList;
}

std::vector<ClapHostFd> ClapHost::fds() const {
    std::lock_guard<std::mutex> lock(mutex);
    return fdList;
}

// Forgets what was recorded, not what is in force: timers, descriptors and withheld ids stay, and
// timer ids go on counting. A callback request that pump() has not yet served is dropped with its
// counter.
void ClapHost::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    callLog.clear();
    queries.clear();
    messages.clear();
    restartRequests = processRequests = callbackRequests = latencyChanges = 0;
}

// Affects queries made afterwards; a pointer already handed out is not taken back. To hide an
// extension during the plug-in's init, call this before constructing the ClapInstance.
void ClapHost::withhold(const std::string& extensionId) {
    std::lock_guard<std::mutex> lock(mutex);
    withheld.push_back(extensionId);
}

bool ClapHost::onAudioThread() { return audioCallDepth > 0; }

// Stands in for one turn of an event loop: a pending callback first, then timers, then
// descriptors. Returns the number of calls made into the plug-in. waitMs goes to poll() alone, so
// with no descriptor registered there is no waiting.
int ClapHost::pump(int waitMs) {
    if (!attached) return 0;
    int made = 0;
    // The counter is emptied before the call, so a request made from inside on_main_thread() is
    // kept for the next pump(). Requests are merged: three of them lead to one call and add 1 to
    // the result.
    if (callbackRequests.exchange(0) > 0) {
        attached->on_main_thread(attached);
        ++made;
    }
    const auto* timerExtension =
        static_cast<const clap_plugin_timer_support*>(attached->get_extension(attached, CLAP_EXT_TIMER_SUPPORT));
    if (timerExtension && timerExtension->on_timer) {
        // timers() returns a copy, taken with the mutex released again. on_timer() may therefore
        // register or unregister timers without deadlocking or upsetting this loop.
        for (const ClapHostTimer& timer : timers()) {
            timerExtension->on_timer(attached, timer.id);
            ++made;
        }
    }
#if !defined(_WIN32)
    // Taken after the callback and the timers have run, so descriptors they registered are already
    // watched in this turn.
    const std::vector<ClapHostFd> watched = fds();
    const auto* fdExtension = static_cast<const clap_plugin_posix_fd_support*>(
        attached->get_extension(attached, CLAP_EXT_POSIX_FD_SUPPORT));
    if (fdExtension && fdExtension->on_fd && !watched.empty()) {
        std::vector<pollfd> polled;
        for (const ClapHostFd& entry : watched) {
            // Translates CLAP flags to poll() events. The error flag needs no counterpart here,
            // because poll() reports POLLERR, POLLHUP and POLLNVAL unasked.
            short events = 0;
            if (entry.flags & CLAP_POSIX_FD_READ) events |= POLLIN;
            if (entry.flags & CLAP_POSIX_FD_WRITE) events |= POLLOUT;
            polled.push_back({entry.fd, events, 0});
        }
        // Zero means the time ran out and a negative result means poll() failed; either way no
        // descriptor is reported. A negative waitMs waits without limit.
        if (poll(polled.data(), polled.size(), waitMs) > 0) {
            for (const pollfd& entry : polled) {
                clap_posix_fd_flags flags = 0;
                if (entry.revents & POLLIN) flags |= CLAP_POSIX_FD_READ;
                if (entry.revents & POLLOUT) flags |= CLAP_POSIX_FD_WRITE;
                if (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) flags |= CLAP_POSIX_FD_ERROR;
                // poll() returns the whole set, so entries with nothing to report are skipped. A
                // descriptor that is both readable and hung up gets one call with both flags.
                if (flags) {
                    fdExtension->on_fd(attached, entry.fd, flags);
                    ++made;
                }
            }
        }
    }
#else
    (void)waitMs;
#endif
    return made;
}

// ---- Events ------------------------------------------------------------------

namespace {

// ctx is the ClapEventList itself, set by its constructors. The count is read live, so events
// added after list() was handed out are seen too.
std::uint32_t CLAP_ABI eventCount(const clap_input_events* list) {
    return static_cast<std::uint32_t>(static_cast<const ClapEventList*>(list->ctx)->size());
}
const clap_event_header* CLAP_ABI eventAt(const clap_input_events* list, std::uint32_t index) {
    return static_cast<const ClapEventList*>(list->ctx)->at(index);
}

}  // namespace

ClapEventList::ClapEventList() { inputs = {this, eventCount, eventAt}; }
// The copy's record must name the copy. A member-wise copy would carry over the other list's
// address in ctx and read that list's events, even after it is gone.
ClapEventList::ClapEventList(const ClapEventList& other) : bytes(other.bytes), offsets(other.offsets) {
    inputs = {this, eventCount, eventAt};
}
// Only the events are copied. inputs already points at this object and must keep doing so.
ClapEventList& ClapEventList::operator=(const ClapEventList& other) {
    bytes = other.bytes;
    offsets = other.offsets;
    return *this;
}

// Rounds the start up to a multiple of 8 so that doubles and pointers in the event are aligned:
// after 20 bytes, (20 + 7) / 8 * 8 puts the next event at 24. Offsets are kept instead of pointers
// because resize() may move the bytes, which also ends the life of pointers from at(). Events are
// not sorted, so add them in the order of their times, as CLAP requires.
void ClapEventList::add(const void* event, std::uint32_t size) {
    const std::size_t at = (bytes.size() + 7) / 8 * 8;
    bytes.resize(at + size);
    std::memcpy(bytes.data() + at, event, size);
    offsets.push_back(at);
}

void ClapEventList::addParamValue(std::uint32_t time, clap_id paramId, double value, void* cookie) {
    clap_event_param_value event{};
    event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = paramId;
    event.cookie = cookie;
    // In CLAP, -1 in these four fields is a wildcard, so the value addresses the parameter as a
    // whole and not a single note, port, channel or key.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    add(&event, sizeof(event));
}

// Begin and end share one struct and differ in the type alone; the caller has to send them as a
// pair around the value changes.
void ClapEventList::addParamGesture(std::uint32_t time, clap_id paramId, bool begin) {
    clap_event_param_gesture event{};
    event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID,
                    begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END, 0};
    event.param_id = paramId;
    add(&event, sizeof(event));
}

// The record from list() stays usable and reports zero events, so one list can be refilled for
// every block.
void ClapEventList::clear() {
    bytes.clear();
    offsets.clear();
}

const clap_event_header* ClapEventList::at(std::size_t index) const {
    // Kept 8-byte aligned: the vector's storage is, and every offset is a multiple of 8.
    return index < offsets.size() ? reinterpret_cast<const clap_event_header*>(bytes.data() + offsets[index])
                                  : nullptr;
}

namespace {

// Sorts events into values, gestures and a count of the rest. The space id is tested along with
// the type, since type numbers have a meaning only within their space, and the size is tested
// because a shorter event would be read past its end.
bool CLAP_ABI pushEvent(const clap_output_events* list, const clap_event_header* event) {
    if (!event) return false;
    auto* sink = static_cast<ClapEventSink*>(list->ctx);
    try {
        if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_PARAM_VALUE &&
            event->size >= sizeof(clap_event_param_value)) {
            clap_event_param_value copy;
            // Copied out whole, because the event belongs to the plug-in and need not outlive this
            // call.
            std::memcpy(&copy, event, sizeof(copy));
            sink->paramValues.push_back(copy);
        } else if (event->space_id == CLAP_CORE_EVENT_SPACE_ID &&
                   (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                   event->size >= sizeof(clap_event_param_gesture)) {
            clap_event_param_gesture copy;
            std::memcpy(&copy, event, sizeof(copy));
            sink->gestures.push_back(copy);
        } else {
            // Kinds that are not kept are still accepted, so the plug-in sees no failure for
            // sending them.
            ++sink->others;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Used when the caller wants no output events. It reports success, so the plug-in does not take
// the sink for full.
bool CLAP_ABI dropEvent(const clap_output_events*, const clap_event_header*) { return true; }
const clap_output_events kDiscardingSink{nullptr, dropEvent};

// An input list that is empty for good; it gives process() a valid record when the caller passes
// no events.
std::uint32_t CLAP_ABI noEvents(const clap_input_events*) { return 0; }
const clap_event_header* CLAP_ABI noEvent(const clap_input_events*, std::uint32_t) { return nullptr; }
const clap_input_events kNoEvents{nullptr, noEvents, noEvent};

}  // namespace

ClapEventSink::ClapEventSink() { outputs = {this, pushEvent}; }

// ---- Streams -----------------------------------------------------------------

namespace {

// Takes the whole buffer in one go, so a successful return equals size. A failed allocation
// becomes -1, the stream's error value, instead of an exception crossing the C interface.
std::int64_t CLAP_ABI writeToString(const clap_ostream* stream, const void* buffer, std::uint64_t size) {
    auto* self = static_cast<ClapMemoryOStream*>(stream->ctx);
    try {
        self->bytes.append(static_cast<const char*>(buffer), static_cast<std::size_t>(size));
        return static_cast<std::int64_t>(size);
    } catch (...) {
        return -1;
    }
}

}  // namespace

ClapMemoryOStream::ClapMemoryOStream() { record = {this, writeToString}; }

ClapMemoryIStream::ClapMemoryIStream(std::string bytes, std::size_t chunkSize)
    : data(std::move(bytes)), chunk(chunkSize ? chunkSize : 1) {
    // A read of 0 bytes means end of stream, so a chunk size of 0 would make the data look empty;
    // the initializer above raises it to 1.
    record = {this, read};
}

// Hands out at most one chunk per call, which makes the plug-in cope with short reads. With 10
// bytes, a chunk of 4 and requests for 100, the calls return 4, 4, 2 and then 0 for the end. n is
// at most what is left, so position does not pass the end and the subtraction cannot wrap.
std::int64_t CLAP_ABI ClapMemoryIStream::read(const clap_istream* stream, void* buffer, std::uint64_t size) {
    auto* self = static_cast<ClapMemoryIStream*>(stream->ctx);
    const std::size_t left = self->data.size() - self->position;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({size, left, self->chunk}));
    std::memcpy(buffer, self->data.data() + self->position, n);
    self->position += n;
    return static_cast<std::int64_t>(n);
}

// ---- Instance ----------------------------------------------------------------

ClapInstance::ClapInstance(const ClapModule& module, ClapHost& clapHost, const char* pluginId) : host(clapHost) {
    // A constructor cannot return failure, so each early exit sets lastError and leaves instance
    // null. The other methods check for that, directly or through the extension pointers and
    // isActive.
    const clap_plugin_factory* factory = module.pluginFactory();
    if (!factory) {
        lastError = "no plug-in factory";
        return;
    }
    std::string id;
    if (pluginId) {
        id = pluginId;
    } else if (factory->get_plugin_count(factory) > 0) {
        // Without a requested id the factory's first plug-in is taken; a missing descriptor or id
        // leaves the string empty and is caught just below.
        const clap_plugin_descriptor* first = factory->get_plugin_descriptor(factory, 0);
        if (first && first->id) id = first->id;
    }
    if (id.empty()) {
        lastError = "the factory names no plug-in";
        return;
    }
    const clap_plugin* created = factory->create_plugin(factory, host.host(), id.c_str());
    if (!created) {
        lastError = "the factory created no plug-in " + id;
        return;
    }
    if (!created->init(created)) {
        // A plug-in that refused init still has to be destroyed. instance is not set yet, so the
        // destructor will not do it again.
        created->destroy(created);
        lastError = "plug-in " + id + " refused init";
        return;
    }
    // Stored only after init() succeeded, because CLAP forbids asking a plug-in for extensions
    // before that and extension() goes through this pointer. An extension the plug-in lacks leaves
    // its member null.
    instance = created;
    host.attach(instance);
    params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    state = extension<clap_plugin_state>(CLAP_EXT_STATE);
    audioPorts = extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    audioPortsConfig = extension<clap_plugin_audio_ports_config>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    latency = extension<clap_plugin_latency>(CLAP_EXT_LATENCY);
    tail = extension<clap_plugin_tail>(CLAP_EXT_TAIL);
    render = extension<clap_plugin_render>(CLAP_EXT_RENDER);
    gui = extension<clap_plugin_gui>(CLAP_EXT_GUI);
    presetLoad = extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    if (!presetLoad) presetLoad = extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD_COMPAT);
    timerSupport = extension<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
    posixFdSupport = extension<clap_plugin_posix_fd_support>(CLAP_EXT_POSIX_FD_SUPPORT);
}

// Unwinds in the order CLAP asks for: stop processing, deactivate, destroy. Detaching makes later
// pump() calls return 0 instead of reaching the destroyed plug-in.
ClapInstance::~ClapInstance() {
    if (!instance) return;
    deactivate();
    instance->destroy(instance);
    host.attach(nullptr);
}

const void* ClapInstance::extension(const char* id) const {
    return instance ? instance->get_extension(instance, id) : nullptr;
}

// Ports whose get() fails are left out, so the list can be shorter than count() and its positions
// can differ from the plug-in's indices. Without the audio-ports extension it is empty.
std::vector<clap_audio_port_info> ClapInstance::ports(bool input) const {
    std::vector<clap_audio_port_info> list;
    if (!audioPorts) return list;
    const std::uint32_t count = audioPorts->count(instance, input);
    for (std::uint32_t i = 0; i < count; ++i) {
        clap_audio_port_info info{};
        if (audioPorts->get(instance, i, input, &info)) list.push_back(info);
    }
    return list;
}

bool ClapInstance::activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    // Returns true for a plug-in that is already active, whose old sample rate and block size stay
    // in force, and false where there is no plug-in. To change settings, deactivate first.
    if (!instance || isActive) return isActive;
    // Read before the activation and kept, as the buffers laid out below must match these ports in
    // every block.
    inPorts = ports(true);
    outPorts = ports(false);
    if (!instance->activate(instance, sampleRate, minFrames, maxFrames)) return false;
    isActive = true;
    maxBlock = maxFrames;
    steadyTime = 0;
    // Every channel but the main ports' gets a buffer of its own.
    // Moving a channel's vector keeps its storage: the pointers stay valid.
    scratch.clear();
    channelPointers.clear();
    extraInputScratch.clear();
    inBuffers.assign(inPorts.size(), clap_audio_buffer{});
    outBuffers.assign(outPorts.size(), clap_audio_buffer{});
    // Lays out channelPointers with all inputs first and all outputs after them. Two stereo inputs
    // and one stereo output give three vectors: the first input and the output hold two nulls
    // each, to be filled per block, and the second input points at two scratch channels.
    for (int direction = 0; direction < 2; ++direction) {
        const auto& list = direction == 0 ? inPorts : outPorts;
        for (std::size_t p = 0; p < list.size(); ++p) {
            std::vector<float*> pointers;
            for (std::uint32_t c = 0; c < list[p].channel_count; ++c) {
                if (p > 0) {
                    scratch.emplace_back(maxFrames, 0.0f);
                    pointers.push_back(scratch.back().data());
                } else {
                    pointers.push_back(nullptr);
                }
            }
            // A second record of where the scratch channels are, found under p - 1. process() may
            // point an extra input at the main input, and needs this to find the way back.
            if (direction == 0 && p > 0) extraInputScratch.push_back(pointers);
            channelPointers.push_back(std::move(pointers));
        }
    }
    // Walks the same order as the layout above, so next pairs each buffer with its own vector.
    // data32 points at the vector's storage; process() rewrites the elements in place and must not
    // resize them.
    std::size_t next = 0;
    for (auto* buffers : {&inBuffers, &outBuffers})
        for (clap_audio_buffer& buffer : *buffers) {
            std::vector<float*>& pointers = channelPointers[next++];
            buffer.data32 = pointers.data();
            buffer.channel_count = static_cast<std::uint32_t>(pointers.size());
        }
    return true;
}

void ClapInstance::deactivate() {
    if (!isActive) return;
    // CLAP wants processing stopped before deactivation. This does nothing if it was not running.
    stopProcessing();
    instance->deactivate(instance);
    isActive = false;
}

// Calling it while already processing is harmless and returns true. The guard is raised just for
// the plug-in's own call, since start_processing belongs to the audio thread.
bool ClapInstance::startProcessing() {
    if (!isActive) return false;
    if (isProcessing) return true;
    AudioCall audio;
    isProcessing = instance->start_processing(instance);
    return isProcessing;
}

void ClapInstance::stopProcessing() {
    if (!isProcessing) return;
    AudioCall audio;
    instance->stop_processing(instance);
    isProcessing = false;
}

// Ignored unless active, because CLAP allows reset() on an active plug-in alone; it counts as an
// audio-thread call.
void ClapInstance::reset() {
    if (!isActive) return;
    AudioCall audio;
    instance->reset(instance);
}

clap_process_status ClapInstance::process(float* const* mainIn, std::uint32_t inChannels, float* const* mainOut,
                                          std::uint32_t outChannels, std::uint32_t frames,
                                          const ClapEventList* events, ClapEventSink* sink) {
    // The tests run from left to right, so processing is started on demand only for an active
    // plug-in and a block that fits the scratch buffers. On an error here the plug-in is not
    // called and the caller's outputs stay as they were.
    if (!isActive || frames > maxBlock || (!isProcessing && !startProcessing())) return CLAP_PROCESS_ERROR;
    AudioCall audio;
    // The main ports point at the caller's channels, the others were set
    // up at activation; extra inputs are silent again for every block.
    std::size_t next = 0;
    for (std::size_t p = 0; p < inBuffers.size(); ++p, ++next) {
        std::vector<float*>& pointers = channelPointers[next];
        for (std::size_t c = 0; c < pointers.size(); ++c) {
            if (p == 0 || (feedExtraInputsFromMain && inChannels)) {
                // Wraps around when the port has more channels than the caller: a mono input on a
                // stereo port gives c % 1 = 0 twice, so both sides read the same channel. Surplus
                // caller channels are not used, and with none at all the pointers are null.
                pointers[c] = inChannels ? mainIn[c % inChannels] : nullptr;
            } else {
                // Set again for every block, because an earlier one may have run with
                // feedExtraInputsFromMain and left these pointing at the caller's memory.
                pointers[c] = extraInputScratch[p - 1][c];
                std::fill(pointers[c], pointers[c] + frames, 0.0f);
            }
        }
    }
    // next goes on from the inputs, so it stands at the first output's vector here. Outputs after
    // the first keep their scratch channels from activation, and what is written to them is not
    // returned.
    for (std::size_t p = 0; p < outBuffers.size(); ++p, ++next) {
        std::vector<float*>& pointers = channelPointers[next];
        if (p == 0)
            for (std::size_t c = 0; c < pointers.size(); ++c) pointers[c] = outChannels ? mainOut[c % outChannels] : nullptr;
    }
    clap_process block{};
    block.steady_time = steadyTime;
    block.frames_count = frames;
    // A null transport tells the plug-in that the host runs free, with no tempo or song position.
    block.transport = nullptr;
    block.audio_inputs = inBuffers.data();
    block.audio_outputs = outBuffers.data();
    block.audio_inputs_count = static_cast<std::uint32_t>(inBuffers.size());
    block.audio_outputs_count = static_cast<std::uint32_t>(outBuffers.size());
    // The plug-in gets a valid record in both places even if the caller passes null, so it can use
    // them without a check.
    block.in_events = events ? events->list() : &kNoEvents;
    block.out_events = sink ? sink->list() : &kDiscardingSink;
    const clap_process_status status = instance->process(instance, &block);
    // Counts frames since activation: blocks of 256 begin at 0, 256 and 512. It advances whatever
    // status the plug-in returned.
    steadyTime += frames;
    return status;
}

std::uint32_t ClapInstance::paramCount() const { return params ? params->count(instance) : 0; }

// info is zeroed first, so after a failure it holds no leftovers from an earlier parameter.
bool ClapInstance::paramInfo(std::uint32_t index, clap_param_info& info) const {
    info = clap_param_info{};
    return params && params->get_info(instance, index, &info);
}

bool ClapInstance::paramValue(clap_id id, double& value) const {
    return params && params->get_value(instance, id, &value);
}

bool ClapInstance::valueText(clap_id id, double value, std::string& text, std::uint32_t capacity) const {
    text.clear();
    if (!params) return false;
    // One byte longer than the capacity the plug-in is told, and filled with zeros. If it uses all
    // 8 bytes of a capacity of 8, the ninth still ends the string. On failure text stays empty.
    std::vector<char> buffer(capacity + 1, '\0');
    if (!params->value_to_text(instance, id, value, buffer.data(), capacity)) return false;
    text = std::string(buffer.data(), strnlen(buffer.data(), capacity));
    return true;
}

bool ClapInstance::textValue(clap_id id, const char* text, double& value) const {
    return params && params->text_to_value(instance, id, text, &value);
}

// Delivers parameter events outside of process(). Events passed while processing are dropped, so
// hand them to process() then.
void ClapInstance::flush(const ClapEventList& events, ClapEventSink* sink) {
    if (!params) return;
    if (isProcessing) return;  // only process() takes events then
    // CLAP assigns flush() to the audio thread while the plug-in is active and to the main thread
    // otherwise; the guard makes the thread check answer accordingly.
    if (isActive) {
        AudioCall audio;
        params->flush(instance, events.list(), sink ? sink->list() : &kDiscardingSink);
    } else {
        params->flush(instance, events.list(), sink ? sink->list() : &kDiscardingSink);
    }
}

bool ClapInstance::saveState(std::string& bytes) const {
    bytes.clear();
    if (!state) return false;
    ClapMemoryOStream out;
    // The plug-in writes to a local stream, so a save that fails halfway leaves bytes empty
    // instead of holding a fragment.
    if (!state->save(instance, out.stream())) return false;
    bytes = std::move(out.bytes);
    return true;
}

// chunk limits how much each read returns, so small values exercise the plug-in's read loop; 0
// acts like 1.
bool ClapInstance::loadState(const std::string& bytes, std::size_t chunk) const {
    if (!state) return false;
    ClapMemoryIStream in(bytes, chunk);
    return state->load(instance, in.stream());
}

// ---- Preset discovery --------------------------------------------------------

namespace {

// What the callbacks of one provider share. The indexer and the receiver both carry its address;
// declarations collect here during init(), and kind and location hold the place being asked about,
// which beginPreset() copies into each preset.
struct DiscoveryScope {
    ClapPresetScan* scan;
    std::string provider;
    std::uint32_t kind = 0;
    bool hasLocation = false;
    std::string location;
    std::vector<ClapPresetLocation> declared;
    std::vector<std::string> filetypes;
};

DiscoveryScope& scopeOf(const clap_preset_discovery_indexer* indexer) {
    return *static_cast<DiscoveryScope*>(indexer->indexer_data);
}
DiscoveryScope& scopeOf(const clap_preset_discovery_metadata_receiver* receiver) {
    return *static_cast<DiscoveryScope*>(receiver->receiver_data);
}
// Metadata calls do not name their preset; they apply to the one begun last. Null if none has been
// begun in this scan. The pointer holds only until the next preset is added.
ClapPreset* currentPreset(const clap_preset_discovery_metadata_receiver* receiver) {
    auto& presets = scopeOf(receiver).scan->presets;
    return presets.empty() ? nullptr : &presets.back();
}

// File extensions are kept as declared; hasFiletype() puts the dot in front when it compares.
bool CLAP_ABI declareFiletype(const clap_preset_discovery_indexer* indexer,
                              const clap_preset_discovery_filetype* filetype) {
    if (!filetype) return false;
    try {
        scopeOf(indexer).filetypes.push_back(orEmpty(filetype->file_extension));
        return true;
    } catch (...) {
        return false;
    }
}

bool CLAP_ABI declareLocation(const clap_preset_discovery_indexer* indexer,
                              const clap_preset_discovery_location* location) {
    if (!location) return false;
    try {
        ClapPresetLocation entry;
        entry.flags = location->flags;
        entry.name = orEmpty(location->name);
        entry.kind = location->kind;
        // Keeps a null location apart from an empty string, which look the same once the text has
        // been copied.
        entry.hasLocation = location->location != nullptr;
        entry.location = orEmpty(location->location);
        scopeOf(indexer).declared.push_back(entry);
        return true;
    } catch (...) {
        return false;
    }
}

// Sound packs are accepted but not stored, so a provider that declares them can still finish its
// init().
bool CLAP_ABI declareSoundpack(const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack* pack) {
    return pack != nullptr;
}

const void* CLAP_ABI indexerExtension(const clap_preset_discovery_indexer*, const char*) { return nullptr; }

void CLAP_ABI receiverError(const clap_preset_discovery_metadata_receiver* receiver, std::int32_t osError,
                            const char* message) {
    try {
        // The system error number follows in brackets: message "cannot open" with error 2 is
        // stored as "cannot open (2)".
        scopeOf(receiver).scan->errors.push_back(orEmpty(message) + " (" + std::to_string(osError) + ")");
    } catch (...) {
    }
}

// Starts a new entry and stamps it with the scope's provider and current location, since the
// plug-in passes just the name and load key. Later metadata calls fill in this same entry.
bool CLAP_ABI beginPreset(const clap_preset_discovery_metadata_receiver* receiver, const char* name,
                          const char* loadKey) {
    DiscoveryScope& scope = scopeOf(receiver);
    try {
        ClapPreset preset;
        preset.provider = scope.provider;
        preset.locationKind = scope.kind;
        preset.hasLocation = scope.hasLocation;
        preset.location = scope.location;
        preset.name = orEmpty(name);
        preset.hasLoadKey = loadKey != nullptr;
        preset.loadKey = orEmpty(loadKey);
        scope.scan->presets.push_back(preset);
        return true;
    } catch (...) {
        return false;
    }
}

// Common path of the metadata setters: finds the current preset, applies the change and keeps
// exceptions from reaching the plug-in. With no preset begun, the call has no effect.
template <class Change>
void changePreset(const clap_preset_discovery_metadata_receiver* receiver, Change change) {
    try {
        if (ClapPreset* preset = currentPreset(receiver)) change(*preset);
    } catch (...) {
    }
}

void CLAP_ABI addPluginId(const clap_preset_discovery_metadata_receiver* receiver, const clap_universal_plugin_id* id) {
    if (!id) return;
    // Joins both parts into one string, so abi "clap" and id "gain" become "clap:gain".
    changePreset(receiver, [&](ClapPreset& p) { p.pluginIds.push_back(orEmpty(id->abi) + ":" + orEmpty(id->id)); });
}
// Not recorded, but the slot must hold a function, because the plug-in calls through the
// receiver's pointers.
void CLAP_ABI setSoundpackId(const clap_preset_discovery_metadata_receiver*, const char*) {}
void CLAP_ABI setFlags(const clap_preset_discovery_metadata_receiver* receiver, std::uint32_t flags) {
    // The last call wins: flags are replaced, while creators, features and plug-in ids add up.
    changePreset(receiver, [&](ClapPreset& p) { p.flags = flags; });
}
void CLAP_ABI addCreator(const clap_preset_discovery_metadata_receiver* receiver, const char* creator) {
    changePreset(receiver, [&](ClapPreset& p) { p.creators.push_back(orEmpty(creator)); });
}
void CLAP_ABI setDescription(const clap_preset_discovery_metadata_receiver* receiver, const char* description) {
    changePreset(receiver, [&](ClapPreset& p) { p.description = orEmpty(description); });
}
void CLAP_ABI setTimestamps(const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {}
void CLAP_ABI addFeature(const clap_preset_discovery_metadata_receiver* receiver, const char* feature) {
    changePreset(receiver, [&](ClapPreset& p) { p.features.push_back(orEmpty(feature)); });
}
void CLAP_ABI addExtraInfo(const clap_preset_discovery_metadata_receiver*, const char*, const char*) {}

// Without declared types every file matches, and so does an empty type. Otherwise the last suffix
// must be equal, case included: type "prst" matches "a.prst" and "a.b.prst", but not "a.PRST".
bool hasFiletype(const std::vector<std::string>& types, const std::filesystem::path& file) {
    if (types.empty()) return true;
    const std::string extension = file.extension().string();
    for (const std::string& type : types)
        if (type.empty() || "." + type == extension) return true;
    return false;
}

}  // namespace

// Runs the providers one after the other. One that fails adds a line to errors and the scan goes
// on with the next; without a discovery factory the result is empty. The provider descriptors in
// the result belong to the module and must not be used after it is unloaded.
ClapPresetScan discoverClapPresets(const ClapModule& module) {
    ClapPresetScan scan;
    const clap_preset_discovery_factory* factory = module.presetDiscoveryFactory();
    if (!factory) return scan;
    const std::uint32_t count = factory->count(factory);
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_preset_discovery_provider_descriptor* descriptor = factory->get_descriptor(factory, i);
        // Stored even when null, so positions in providers match the factory's indices.
        scan.providers.push_back(descriptor);
        if (!descriptor || !descriptor->id) {
            scan.errors.push_back("provider " + std::to_string(i) + " has no descriptor");
            continue;
        }
        // New for each provider, so declarations do not mix. It and the indexer live until the end
        // of this turn, after provider->destroy(), because the provider may keep using the indexer
        // it was created with.
        DiscoveryScope scope;
        scope.scan = &scan;
        scope.provider = descriptor->id;
        clap_preset_discovery_indexer indexer{};
        indexer.clap_version = CLAP_VERSION;
        indexer.name = "Gmk-5804-DVQ tools";
        indexer.vendor = "Gmk";
        indexer.url = "";
        indexer.version = "1.0";
        indexer.indexer_data = &scope;
        indexer.declare_filetype = declareFiletype;
        indexer.declare_location = declareLocation;
        indexer.declare_soundpack = declareSoundpack;
        indexer.get_extension = indexerExtension;
        const clap_preset_discovery_provider* provider = factory->create(factory, &indexer, descriptor->id);
        if (!provider) {
            scan.errors.push_back("provider " + scope.provider + " was not created");
            continue;
        }
        // The provider declares its locations and file types from inside init(), so scope.declared
        // has its content only after this call.
        if (!provider->init(provider)) {
            scan.errors.push_back("provider " + scope.provider + " refused init");
            provider->destroy(provider);
            continue;
        }
        clap_preset_discovery_metadata_receiver receiver{};
        receiver.receiver_data = &scope;
        receiver.on_error = receiverError;
        receiver.begin_preset = beginPreset;
        receiver.add_plugin_id = addPluginId;
        receiver.set_soundpack_id = setSoundpackId;
        receiver.set_flags = setFlags;
        receiver.add_creator = addCreator;
        receiver.set_description = setDescription;
        receiver.set_timestamps = setTimestamps;
        receiver.add_feature = addFeature;
        receiver.add_extra_info = addExtraInfo;
        // Sets the scope before calling get_metadata(), because beginPreset() is called from
        // within it and reads the location there. A null location stands for presets inside the
        // plug-in itself.
        auto ask = [&](std::uint32_t kind, const std::string* location) {
            scope.kind = kind;
            scope.hasLocation = location != nullptr;
            scope.location = location ? *location : std::string();
            if (!provider->get_metadata(provider, kind, location ? location->c_str() : nullptr, &receiver))
                scan.errors.push_back("provider " + scope.provider + " gave no metadata for " +
                                      (location ? *location : std::string("its own presets")));
        };
        for (const ClapPresetLocation& location : scope.declared) {
            // Such presets have no path, so there is nothing to walk and one question covers them
            // all.
            if (location.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
                ask(location.kind, nullptr);
                continue;
            }
            namespace fs = std::filesystem;
            // Selects the overloads that report through a code instead of throwing. A path that
            // does not exist is neither a directory nor a file and is passed over without an entry
            // in errors.
            std::error_code error;
            if (fs::is_directory(location.location, error)) {
                // Goes down into subdirectories. An error ends the walk of this location; presets
                // found up to then are kept.
                for (fs::recursive_directory_iterator it(location.location, error), end; !error && it != end;
                     it.increment(error))
                    if (it->is_regular_file(error) && hasFiletype(scope.filetypes, it->path())) {
                        const std::string file = it->path().string();
                        ask(location.kind, &file);
                    }
            } else if (fs::is_regular_file(location.location, error)) {
                // A location that names a single file is asked about directly, without the file
                // type test used for directories.
                ask(location.kind, &location.location);
            }
        }
        // Reached only by providers whose init() succeeded, so declarations of a refused one do
        // not appear in the result.
        scan.locations.insert(scan.locations.end(), scope.declared.begin(), scope.declared.end());
        scan.filetypes.insert(scan.filetypes.end(), scope.filetypes.begin(), scope.filetypes.end());
        provider->destroy(provider);
    }
    return scan;
}
