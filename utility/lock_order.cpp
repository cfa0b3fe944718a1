/*
 * Records which locks a thread takes while holding others, and reports orders that could deadlock.
 * RecordLock and RecordUnlock work on a thread-local tree without locking; when the thread ends,
 * its tree is copied to a process-wide list guarded by a mutex. Printing, pruning and clearing
 * work on that list alone, so a thread still running, the main one included, doesn't appear.
 * PrintPotentialDeadlocks merges the trees into one graph and searches it for cycles.
 */
#include "utility/lock_order.h"

#include "utility/lock_order_internal.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace utility {

namespace {

struct FinishedThreads {
  std::recursive_mutex mutex;
  std::list<LockNode> roots;
};

FinishedThreads& Finished() {
  static FinishedThreads finished;
  return finished;
}

struct ThreadRecord {
  ThreadRecord() {
    // Constructed first, so the process-wide list outlives every thread's record.
    Finished();
    path.push_back(&root);
  }
  ~ThreadRecord() {
    if (root.children.empty()) return;
    auto& finished = Finished();
    std::lock_guard lock(finished.mutex);
    finished.roots.push_back(root);
  }

  LockNode root;
  // Runs parallel to `path`, shifted by one: path[i + 1] is the node of held[i]. Both must grow
  // and shrink together.
  std::vector<uint64_t> held;
  std::vector<LockNode*> path;  // root, then the node of each held lock (std::list keeps them put)
};

ThreadRecord& ThisThread() {
  thread_local ThreadRecord record;
  return record;
}

size_t DecimalDigits(uint64_t id) {
  size_t digits = 0;
  for (; id != 0; id /= 10) ++digits;
  return digits;
}

void PrintTree(const LockNode& node, const std::string& indent, bool continues_line) {
  if (!continues_line) std::cout << indent;
  std::cout << node.id << ' ';
  std::cout << (node.children.empty() ? "\n" : "-> ");
  // The 4 is the width of " -> ": for 12 with children 3 and 4, the line "12 -> 3" is followed by
  // one with 6 spaces and 4.
  const std::string child_indent = indent + std::string(DecimalDigits(node.id) + 4, ' ');
  bool first = true;
  for (const auto& child : node.children) {
    PrintTree(child, child_indent, first);
    first = false;
  }
}

void CollectNames(const LockNode& node, std::vector<std::pair<uint64_t, const char*>>& names) {
  if (node.name != nullptr &&
      std::none_of(names.begin(), names.end(), [&](const auto& n) { return n.first == node.id; })) {
    names.emplace_back(node.id, node.name);
  }
  for (const auto& child : node.children) CollectNames(child, names);
}

// The lock-order graph: nodes in order of first mention, edges in order added, no duplicates.
class LockGraph {
 public:
  size_t Node(uint64_t id) {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].id == id) return i;
    }
    nodes_.push_back({id, {}});
    return nodes_.size() - 1;
  }

  // Only direct nesting makes an edge: 1 holding 2 holding 3 gives 1 to 2 and 2 to 3, not 1 to 3.
  void AddTree(const LockNode& node) {
    const size_t from = Node(node.id);
    for (const auto& child : node.children) {
      const size_t to = Node(child.id);
      // Taken only after Node has added the child, since that call can move the nodes and leave an
      // earlier reference dangling.
      auto& edges = nodes_[from].edges;
      if (std::find(edges.begin(), edges.end(), to) == edges.end()) edges.push_back(to);
      AddTree(child);
    }
  }

  std::vector<std::vector<uint64_t>> Cycles() const {
    std::vector<std::vector<uint64_t>> cycles;
    for (size_t start = 0; start < nodes_.size(); ++start) Search(start, {}, cycles);
    return cycles;
  }

 private:
  struct GraphNode {
    uint64_t id;
    std::vector<size_t> edges;
  };

  // `path` ends with `current`; a target already on the path before it closes a cycle.
  // A self edge therefore recurses once and then reports the lock twice.
  void Search(size_t current, std::vector<uint64_t> path,
              std::vector<std::vector<uint64_t>>& cycles) const {
    // `path` is a copy, so each branch extends its own. With edges 1 to 2 and 2 to 1, starting at
    // 1 reports 1 2 and starting at 2 reports 2 1.
    path.push_back(nodes_[current].id);
    for (size_t target : nodes_[current].edges) {
      const uint64_t id = nodes_[target].id;
      if (std::find(path.begin(), path.end() - 1, id) != path.end() - 1) {
        // The whole path is listed, lead-in included: with 1 to 2, 2 to 3 and 3 to 2, starting at
        // 1 gives 1 2 3.
        cycles.push_back(path);
      } else {
        Search(target, path, cycles);
      }
    }
  }

  std::vector<GraphNode> nodes_;
};

// `path` holds the ids from the top node down and is restored on return, so one vector serves all
// trees. With 1, 2, 1, 3 nested in that order, the inner 1 goes and takes 3 with it.
void PruneRecursive(LockNode& node, std::vector<uint64_t>& path) {
  path.push_back(node.id);
  for (auto it = node.children.begin(); it != node.children.end();) {
    if (std::find(path.begin(), path.end(), it->id) != path.end()) {
      it = node.children.erase(it);
    } else {
      PruneRecursive(*it, path);
      ++it;
    }
  }
  path.pop_back();
}

}  // namespace

void PrintMutexNames() {
  std::vector<std::pair<uint64_t, const char*>> names;
  {
    auto& finished = Finished();
    std::lock_guard lock(finished.mutex);
    for (const auto& root : finished.roots) {
      for (const auto& top : root.children) CollectNames(top, names);
    }
  }
  std::cout << "Mutex Names\n";
  for (const auto& [id, name] : names) std::cout << id << ' ' << name << '\n';
  std::cout.flush();
}

void PrintThreads() {
  auto& finished = Finished();
  std::lock_guard lock(finished.mutex);
  // Threads are numbered in the order they ended.
  size_t number = 0;
  for (const auto& root : finished.roots) {
    std::cout << "Thread " << ++number << '\n';
    for (const auto& top : root.children) PrintTree(top, "", true);
    std::cout << '\n';
  }
  std::cout.flush();
}

void PrintPotentialDeadlocks() {
  auto& finished = Finished();
  std::lock_guard lock(finished.mutex);
  LockGraph graph;
  for (const auto& root : finished.roots) {
    for (const auto& top : root.children) graph.AddTree(top);
  }
  std::cout << "Potential Deadlocks\n";
  for (const auto& cycle : graph.Cycles()) {
    for (uint64_t id : cycle) std::cout << id << ' ';
    std::cout << '\n';
  }
  std::cout << '\n';
  std::cout.flush();
}

// Changes the finished trees for good; calling it before PrintPotentialDeadlocks keeps nested
// re-locks from adding edges to the graph.
void RemoveRecursiveLocks() {
  auto& finished = Finished();
  std::lock_guard lock(finished.mutex);
  std::vector<uint64_t> path;
  for (auto& root : finished.roots) {
    for (auto& top : root.children) PruneRecursive(top, path);
  }
}

namespace detail {

void RecordLock(uint64_t id, const char* name) {
  auto& record = ThisThread();
  auto& children = record.path.back()->children;
  // Only the name's pointer is stored, so the text has to live until the reports are printed.
  children.push_back({id, name, {}});
  record.path.push_back(&children.back());
  record.held.push_back(id);
}

void RecordUnlock(uint64_t id) {
  auto& record = ThisThread();
  const auto it = std::find(record.held.rbegin(), record.held.rend(), id);
  if (it == record.held.rend()) return;
  // Turns the reverse position into a forward index: with 7, 8, 7 held, releasing 7 gives 3 - 0 -
  // 1 = 2. Locks may be released in any order; the node stays in the tree and only leaves `path`.
  const auto index = static_cast<size_t>(record.held.rend() - it - 1);
  record.held.erase(record.held.begin() + static_cast<std::ptrdiff_t>(index));
  record.path.erase(record.path.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

void ClearFinishedThreads() {
  auto& finished = Finished();
  std::lock_guard lock(finished.mutex);
  finished.roots.clear();
}

}  // namespace detail

}  // namespace utility
