// The reader's entry points. The reader is three rooms: the input
// (ReaderInput: open once, read, decompress, the NUL check), the rules
// (DimacsRules: the line rule and the token-stream rule, with their messages)
// and the builder (ProblemBuilder: the special clauses, the occurrence lists
// and the counts). The text lives only until the rules have read it.
#include "DimacsReader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "DimacsRules.h"
#include "DimacsText.h"
#include "ProblemBuilder.h"
#include "ReaderInput.h"

using dimacs::countLineEnds;
using dimacs::isLineEnd;
using dimacs::pastLineEnd;

namespace {

std::string outOfMemory(const ReadOptions& options) {
    return options.name + ": out of memory while loading the formula";
}

ReadResult failed(std::string message) {
    ReadResult result;
    result.message = std::move(message);
    return result;
}

ReadResult stoppedReading() {
    ReadResult result;
    result.stopped = true;
    return result;
}

// Reads the clauses from the text; `release` is called once the text is no
// longer needed, before the problem is built.
template <typename Release>
ReadResult readText(const char* data, size_t size, const ReadOptions& options, Release release) {
    if (options.divert && options.divert(data, size)) {
        release();
        ReadResult result;
        result.ok = result.diverted = true;
        return result;
    }
    auto problem = std::make_shared<Problem>();
    ReadResult result;
    bool ok = false;
    try {
        ok = readDimacsRules(data, size, options, *problem, result.message, result.notes);
    } catch (const std::bad_alloc&) {
        result.message = outOfMemory(options);
    }
    release();
    if (!ok) return failed(std::move(result.message));
    try {
        if (problem->hasProblemLine) buildProblem(*problem, options.parallelLiterals);
    } catch (const std::bad_alloc&) {
        return failed(outOfMemory(options));
    }
    result.ok = true;
    result.problem = std::move(problem);
    return result;
}

// The text as it comes, block by block: its whole lines go to the rules at
// once; the last line, until its line end has come, waits in the window with
// the next block. A comment line too long to be kept is skipped as it comes,
// so that it costs no memory whatever its length; other lines are held whole
// until they end, within the memory allowed. Once the rules need no more
// text, the rest is still read (a NUL byte, a damaged compressed file or a
// file that changes while it is read must still be told), its line ends
// counted for the message a NUL byte gets.
class LineFeeder : public TextSink {
  public:
    LineFeeder(const char* filename, DimacsLineReader& rules, uint64_t memoryLimit,
               const ReadOptions& options)
        : filename(filename), rules(rules), memoryLimit(memoryLimit) {
        threads = options.parseThreads != 0
                      ? options.parseThreads
                      : std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        chunkBytes = static_cast<size_t>(
            std::min<uint64_t>(std::max<uint64_t>(options.parallelParseBytes, 1), SIZE_MAX / 4));
        stop = options.stop;
        if (options.divert || options.divertStream) {
            deciding = true;
            stream = options.divertStream;
            looks = options.divertLooks;
            if (!looks) looks = [](const char*, size_t) { return true; };
        }
    }

    void expect(uint64_t bytes, bool) override { expected = bytes; }

    char* room(size_t n) override {
        if (forward != nullptr) return forward->room(n);
        if (window.capacity() - window.size() < n) {
            // The lines read are dropped; the partial one moves to the front.
            if (pos != 0) {
                const size_t left = window.size() - pos;
                std::memmove(window.data(), window.data() + pos, left);
                window.setSize(left);
                base += pos;
                pos = 0;
            }
            if (window.capacity() - window.size() < n) {
                // The window grows for a line longer than it (or for the
                // parts gathered for the threads), within the memory allowed.
                const size_t want = std::max({window.size() + n, 2 * window.capacity(), kWindow});
                if (window.size() > std::max<uint64_t>(memoryLimit, chunkBytes + kWindow))
                    throw std::bad_alloc();
                window.reserve(want);
            }
        }
        return window.data() + window.size();
    }

    bool commit(size_t n, std::string& message) override {
        if (forward != nullptr) return forward->commit(n, message);
        const char* fresh = window.data() + window.size();
        const char* nul = static_cast<const char*>(std::memchr(fresh, '\0', n));
        if (nul != nullptr) {
            const uint64_t line = linesBefore + countLineEnds(window.data() + pos, nul) + 1;
            message = nulByteMessage(filename, line);
            return false;
        }
        window.setSize(window.size() + n);
        // Clause lines are gathered into parts for the threads.
        if (threads > 1 && active && !skipping && window.size() - pos < chunkBytes &&
            rules.takesRegularLines())
            return true;
        process(false);
        if (!forwardRefusal.empty()) {
            message = std::move(forwardRefusal);
            return false;
        }
        return true;
    }

    // At the text's end: its last line need not end with a line end.
    void end() {
        if (forward == nullptr) process(true);
    }
    // Whether the text went on to the divert hook's sink, and why that sink
    // refused it, if it did, when it was first handed the text at the end.
    bool forwarded() const { return forward != nullptr; }
    std::string& forwardRefused() { return forwardRefusal; }
    bool outOfMemory() const { return rulesOutOfMemory; }
    // The stop poll ended the parsing of parts: the rules did not read all.
    bool stopped() const { return halted; }
    // The whole text, gathered for the divert hook once its first line other
    // than comments and blank lines looked like the hook's format; the rules
    // have read the first `headBytes` of it.
    bool gathered() const { return gathering; }
    const PodVector<char>& gatheredText() const { return whole; }
    size_t headBytes() const { return headSize; }

  private:
    static constexpr size_t kWindow = size_t{4} << 20;
    static constexpr size_t kPartsPerThread = 4;

    void process(bool atEnd) {
        while (forward == nullptr) {
            const char* b = window.data() + pos;
            const char* e = window.data() + window.size();
            if (gathering) {
                const char* safe = !atEnd && e != b && e[-1] == '\r' ? e - 1 : e;
                linesBefore += countLineEnds(b, safe);
                append(whole, b, safe);
                pos = static_cast<size_t>(safe - window.data());
                return;
            }
            if (!active) {
                // The rules are done: only the line ends are counted. A
                // carriage return at the end waits for the next byte, which
                // may be the line feed of the same line end.
                const char* safe = !atEnd && e != b && e[-1] == '\r' ? e - 1 : e;
                linesBefore += countLineEnds(b, safe);
                pos = static_cast<size_t>(safe - window.data());
                return;
            }
            if (skipping) {
                const char* k = b;
                while (k != e && !isLineEnd(*k)) ++k;
                if (k == e || (*k == '\r' && k + 1 == e && !atEnd)) {
                    pos = static_cast<size_t>(k - window.data());
                    if (!atEnd) return;
                }
                pos = static_cast<size_t>(pastLineEnd(k, e) - window.data());
                skipping = false;
                ++linesBefore;
                if (deciding) append(head, "c\n", 2);  // its stand-in for the hook
                active = rules.longComment();
                checked = 0;
                if (k == e) return;
                continue;
            }
            const char* safe = atEnd ? e : afterLastLineEnd(b, e);
            if (deciding) {
                if (decide(b, safe)) continue;  // read on as decided
            } else if (safe != b) {
                feed(b, safe);
            }
            if (atEnd || !active) {
                if (!active) continue;  // count what is left
                return;
            }
            checked = window.size() - pos;
            if (checked > kKeptCommentBytes && window[pos] == 'c') {
                skipping = true;
                continue;
            }
            return;
        }
    }

    static void append(PodVector<char>& to, const char* b, size_t n) {
        std::memcpy(to.ensureRoom(n), b, n);
        to.setSize(to.size() + n);
    }
    static void append(PodVector<char>& to, const char* b, const char* e) {
        append(to, b, static_cast<size_t>(e - b));
    }

    // The comment and blank lines of [b, safe) go to the rules one by one,
    // and are kept for the divert hook, until the first other line, which
    // decides: the hook's format, and the whole text is gathered for it, or
    // DIMACS, and the rules read on. True once decided.
    bool decide(const char* b, const char* safe) {
        const char* p = b;
        while (p < safe && active) {
            const char* le = p;
            while (le != safe && !isLineEnd(*le)) ++le;
            const char* next = pastLineEnd(le, safe);
            bool blank = true;
            for (const char* q = p; q != le && blank; ++q) blank = dimacs::isLineBlank(*q);
            if (blank || *p == 'c') {
                append(head, p, next);
                feed(p, next);
                p = next;
                continue;
            }
            deciding = false;
            const bool theirs = looks(p, static_cast<size_t>(next - p));
            if (theirs && stream) {
                // From here on the text goes to the hook's sink as it comes.
                forward = stream();
                const char* rest = window.data() + window.size();
                if (give(head.data(), head.data() + head.size())) give(p, rest);
                pos = window.size();
                head = PodVector<char>();
                return true;
            }
            if (theirs) {
                gathering = true;
                headSize = head.size();
                whole = std::move(head);
            }
            head = PodVector<char>();
            return true;
        }
        return false;
    }

    // Hands [b, e) on to the hook's sink; false when it refuses the text.
    bool give(const char* b, const char* e) {
        const size_t n = static_cast<size_t>(e - b);
        if (n == 0) return true;
        std::memcpy(forward->room(n), b, n);
        return forward->commit(n, forwardRefusal);
    }

    // Just past the last line end of [b, e) that the text after e cannot
    // change (not a carriage return at e - 1, which a line feed may follow);
    // b when there is none. The first `checked` bytes, but the last of them,
    // were looked at before.
    const char* afterLastLineEnd(const char* b, const char* e) const {
        const char* low = b + (checked > 0 ? checked - 1 : 0);
        for (const char* k = e; k != low;) {
            --k;
            if (isLineEnd(*k) && !(*k == '\r' && k + 1 == e)) return k + 1;
        }
        return b;
    }

    // The lines of [b, e) split in parts, a few per thread, each just past a
    // line end; each part read apart as regular clause lines (the threads
    // taking the next part left as they are done with one, so that a thread
    // the machine serves late holds up no more than a part), then taken in
    // turn. Returns where the parts stop being taken (e when all are).
    const char* feedInParts(const char* b, const char* e) {
        const size_t n =
            std::min<size_t>(size_t{threads} * kPartsPerThread, static_cast<size_t>(e - b) / 2 + 1);
        std::vector<const char*> cuts{b};
        for (size_t i = 1; i < n; ++i) {
            const char* k = std::max(cuts.back(), b + static_cast<size_t>(e - b) * i / n);
            while (k != e && !isLineEnd(*k)) ++k;
            cuts.push_back(pastLineEnd(k, e));
        }
        cuts.push_back(e);
        std::vector<RegularPart> parts(n);
        const uint32_t bound = rules.variableBound();
        std::atomic<bool> stopped{false};
        std::atomic<size_t> next{0};
        auto read = [&] {
            StagePacer pacer(stop, Stage::PARSING, &stopped);
            for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) {
                try {
                    readRegularPart(cuts[i], cuts[i + 1], bound, parts[i], &pacer);
                } catch (const std::bad_alloc&) {
                    parts[i] = RegularPart();
                    parts[i].regular = false;  // read in turn, where the failure is told
                }
            }
        };
        // A helper the system refuses is one reader fewer.
        std::vector<std::thread> helpers;
        for (size_t i = 1; i < std::min<size_t>(threads, n); ++i) {
            try {
                helpers.emplace_back(read);
            } catch (const std::system_error&) {
                break;
            }
        }
        read();
        for (std::thread& t : helpers) t.join();
        // Stopped: nothing more is read (the reading ends as stopped).
        if (stopped.load()) {
            halted = true;
            return e;
        }
        for (size_t i = 0; i < n; ++i)
            if (cuts[i] != cuts[i + 1] && !rules.takeRegularPart(parts[i])) return cuts[i];
        return e;
    }

    void feed(const char* b, const char* safe) {
        const uint64_t after = base + static_cast<uint64_t>(safe - window.data());
        rules.setTextAfter(expected > after ? expected - after : 0);
        try {
            const char* rest = b;  // what the parts leave to read in turn
            if (threads > 1 && static_cast<size_t>(safe - b) >= chunkBytes / 2 &&
                rules.takesRegularLines())
                rest = feedInParts(b, safe);
            active = !halted && (rest == safe || rules.feed(rest, safe));
        } catch (const std::bad_alloc&) {
            active = false;
            rulesOutOfMemory = true;
        }
        if (active)
            linesBefore = rules.lineNumber();
        else
            linesBefore += countLineEnds(b, safe);
        pos = static_cast<size_t>(safe - window.data());
        checked = 0;
    }

    const char* filename;
    DimacsLineReader& rules;
    uint64_t memoryLimit;
    unsigned threads = 1;   // reading parts apart
    size_t chunkBytes = 0;  // the text gathered for them
    uint64_t expected = 0;  // the text's size, when known
    PodVector<char> window;
    size_t pos = 0;            // the first byte not yet read by the rules
    uint64_t base = 0;         // the text's bytes before the window
    size_t checked = 0;        // bytes of the partial line looked at for a line end
    uint64_t linesBefore = 0;  // the line ends before pos
    bool active = true;        // the rules still read
    bool skipping = false;     // inside a comment line too long to keep
    bool rulesOutOfMemory = false;
    StagePoll stop;
    bool halted = false;
    // The divert hook's: deciding until the first line other than comments
    // and blank lines, then gathering the whole text when it looks like the
    // hook's format.
    bool deciding = false, gathering = false;
    std::function<bool(const char*, size_t)> looks;
    std::function<TextSink*()> stream;
    TextSink* forward = nullptr;  // the hook's sink, once the text goes there
    std::string forwardRefusal;
    PodVector<char> head, whole;
    size_t headSize = 0;
};

}  // namespace

ReadResult readDimacs(const char* data, size_t size, const ReadOptions& options) {
    return readText(data, size, options, [] {});
}

namespace {

// Reads the text a source hands on block by block: `source(sink, message,
// warnings, stopped)` gives it to the sink and says whether the input could
// be read (`stopped`: the stop poll ended it). NUL bytes are reported under
// `nulName`.
template <typename Source>
ReadResult readStreamedOrThrow(const char* nulName, const ReadOptions& options, Source source) {
    auto problem = std::make_shared<Problem>();
    ReadResult result;
    std::vector<std::string> warnings;
    {
        // The text goes to the rules as it is read; only its last, partial
        // line waits for the rest, and the reader's memory is given back
        // before the problem is built.
        DimacsLineReader rules(options, *problem);
        const uint64_t limit =
            options.memoryLimit != 0 ? options.memoryLimit : availableMemoryBytes();
        LineFeeder feeder(nulName, rules, limit, options);
        std::string message;
        bool stopped = false;
        if (!source(feeder, message, warnings, stopped))
            return stopped || feeder.stopped() ? stoppedReading() : failed(std::move(message));
        if (feeder.stopped()) return stoppedReading();
        bool ok = false;
        try {
            feeder.end();
            if (feeder.stopped()) return stoppedReading();
            if (feeder.forwarded()) {
                if (!feeder.forwardRefused().empty())
                    return failed(std::move(feeder.forwardRefused()));
                ReadResult diverted;
                diverted.ok = diverted.diverted = true;
                return diverted;
            }
            if (feeder.gathered()) {
                const PodVector<char>& text = feeder.gatheredText();
                if (options.divert(text.data(), text.size())) {
                    ReadResult diverted;
                    diverted.ok = diverted.diverted = true;
                    return diverted;
                }
                // Not the hook's after all: the rules read the rest.
                rules.feed(text.data() + feeder.headBytes(), text.data() + text.size());
            }
            ok = !feeder.outOfMemory() && rules.finish(result.message, result.notes);
            if (feeder.outOfMemory()) result.message = outOfMemory(options);
        } catch (const std::bad_alloc&) {
            result.message = outOfMemory(options);
        }
        if (!ok) return failed(std::move(result.message));
    }
    try {
        if (problem->hasProblemLine &&
            !buildProblem(*problem, options.parallelLiterals, options.stop))
            return stoppedReading();
    } catch (const std::bad_alloc&) {
        return failed(outOfMemory(options));
    }
    result.notes.insert(result.notes.begin(), warnings.begin(), warnings.end());
    result.ok = true;
    result.problem = std::move(problem);
    return result;
}

template <typename Source>
ReadResult readStreamed(const char* nulName, const ReadOptions& options, Source source) {
    try {
        return readStreamedOrThrow(nulName, options, source);
    } catch (const std::bad_alloc&) {
        return failed(outOfMemory(options));
    }
}

}  // namespace

ReadResult readDimacsFile(const char* filename, const ReadOptions& options) {
    return readStreamed(
        options.name.c_str(), options,
        [&](TextSink& sink, std::string& message, std::vector<std::string>& w, bool& stopped) {
            return readInputText(filename, options.name, options.progress, sink, message, w,
                                 options.stop, &stopped);
        });
}

ReadResult readDimacsInBlocks(const char* data, size_t size, size_t block,
                              const ReadOptions& options) {
    block = std::max<size_t>(block, 1);
    return readStreamed(
        options.name.c_str(), options,
        [&](TextSink& sink, std::string& message, std::vector<std::string>&, bool&) {
            try {
                sink.expect(size, false);
                for (size_t at = 0; at < size; at += block) {
                    const size_t n = std::min(block, size - at);
                    std::memcpy(sink.room(n), data + at, n);
                    if (!sink.commit(n, message)) return false;
                }
                return true;
            } catch (const std::bad_alloc&) {
                message = options.name + ": out of memory while reading the file";
                return false;
            }
        });
}
