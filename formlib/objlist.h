// The doubly linked list at the root of the object model. A node stands in at
// most one list; the list never owns its nodes: owners destroy their objects,
// and a list that is destroyed only unlinks what is still in it.
#pragma once
#include <cstdint>

namespace qvo::formlib {

struct TMyListNode {
  TMyListNode* next = nullptr;
  TMyListNode* prev = nullptr;
  virtual ~TMyListNode() = default;
};

class TMyList {
 public:
  TMyList() = default;
  ~TMyList() { Clear(); }
  TMyList(const TMyList&) = delete;
  TMyList& operator=(const TMyList&) = delete;

  void Append(TMyListNode* node) {
    if (!node) return;
    node->prev = last_;
    node->next = nullptr;
    if (last_) last_->next = node;
    else first_ = node;
    last_ = node;
    ++count_;
  }
  // Unlinks the node (not freed; it keeps its own links).
  void Remove(TMyListNode* node) {
    if (!node || !first_) return;
    if (node->prev) node->prev->next = node->next;
    else if (first_ == node) first_ = node->next;
    if (node->next) node->next->prev = node->prev;
    else if (last_ == node) last_ = node->prev;
    --count_;
  }
  void Unlink(TMyListNode* node) { Remove(node); }
  // Empties the list from its last node back, unlinking every node (nothing
  // is freed: the objects belong to their owners).
  void Clear() {
    for (TMyListNode* n = last_; n;) {
      TMyListNode* prev = n->prev;
      n->next = n->prev = nullptr;
      n = prev;
    }
    first_ = last_ = nullptr;
    count_ = 0;
  }
  TMyListNode* First() const { return first_; }
  TMyListNode* Last() const { return last_; }
  static TMyListNode* Next(const TMyListNode* node) { return node ? node->next : nullptr; }
  int32_t Count() const { return count_; }

 private:
  TMyListNode* first_ = nullptr;
  TMyListNode* last_ = nullptr;
  int32_t count_ = 0;
};

}  // namespace qvo::formlib
