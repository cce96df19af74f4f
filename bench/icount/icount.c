// SPDX-License-Identifier: Zlib
// A QEMU TCG plugin for qemu-user that counts the guest instructions executed
// inside one function: from its entry to its return, what it calls included,
// as callgrind's --toggle-collect counts on x86. Loaded by bench/icount/icount:
//   qemu-ARCH -plugin icount.so,entry=0xADDR,out=FILE PROGRAM ARGS...
// FILE receives one line: "calls=N inside=N all=N nested=N open=N".
//
// Every executed instruction adds one to a counter (inline, exact even when a
// block is left early). A call ends the translation block it is in, so the
// function's entry and the instruction after the call both start blocks; a
// callback at the start of every block keeps where the block before it ended.
// When the entry's block starts, the previous block ended with the call and its
// end is the return address; when a block starts at that address the call is
// over. No register is read, so this works with the plugin interface that
// QEMU 7.2 has, for any guest and for indirect calls too.
//
// Debian ships no qemu-plugin.h, so the few parts of QEMU's plugin interface
// (version 1) used here are declared below, as QEMU defines them.
#include <inttypes.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
typedef struct {
    const char* target_name;
} qemu_info_head;  // the first member of QEMU's qemu_info_t, all read of it

enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS = 0 };
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 = 0 };

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);
typedef void (*qemu_plugin_vcpu_simple_cb_t)(qemu_plugin_id_t id, unsigned int vcpu_index);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_init_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_simple_cb_t cb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb, qemu_plugin_vcpu_udata_cb_t cb,
                                          enum qemu_plugin_cb_flags flags, void* userdata);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn* insn, enum qemu_plugin_op op, void* ptr,
                                                uint64_t imm);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn* insn);
size_t qemu_plugin_insn_size(const struct qemu_plugin_insn* insn);
void qemu_plugin_outs(const char* string);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

// A block as its start callback needs it: where it starts and where it ends.
struct block {
    uint64_t start;
    uint64_t end;
};

// The count programs run one thread; a second vCPU is refused at exit.
static uint64_t executed;  // every instruction of the run
static uint64_t entry;     // the function's first instruction
static uint64_t back;      // the return address of the call being counted
static uint64_t began;     // executed when that call began
static uint64_t inside;    // the instructions of finished calls
static uint64_t calls;     // finished calls
static uint64_t nested;    // entries while a call was being counted
static uint64_t last_end;  // the end of the block that ran last
static bool counting;
static unsigned vcpus;
static char* out_path;

static void block_starts(unsigned int vcpu_index, void* userdata)
{
    (void)vcpu_index;
    const struct block* b = userdata;
    if (counting && b->start == back) {
        inside += executed - began;
        ++calls;
        counting = false;
    }
    if (b->start == entry) {
        if (counting) {
            ++nested;
        } else {
            back = last_end;
            began = executed;
            counting = true;
        }
    }
    last_end = b->end;
}

static void translated(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    if (n == 0) return;
    struct block* b = malloc(sizeof *b);  // lives as long as QEMU may run the block
    if (b == NULL) abort();
    const struct qemu_plugin_insn* last = qemu_plugin_tb_get_insn(tb, n - 1);
    b->start = qemu_plugin_tb_vaddr(tb);
    b->end = qemu_plugin_insn_vaddr(last) + qemu_plugin_insn_size(last);
    qemu_plugin_register_vcpu_tb_exec_cb(tb, block_starts, QEMU_PLUGIN_CB_NO_REGS, b);
    for (size_t i = 0; i < n; ++i) {
        struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
        if (i > 0 && qemu_plugin_insn_vaddr(insn) == entry) {
            // Reached without a call: no return address to wait for.
            qemu_plugin_outs("icount: the function's entry lies inside a block: it is not entered by a call\n");
            abort();
        }
        qemu_plugin_register_vcpu_insn_exec_inline(insn, QEMU_PLUGIN_INLINE_ADD_U64, &executed, 1);
    }
}

static void vcpu_started(qemu_plugin_id_t id, unsigned int vcpu_index)
{
    (void)id;
    (void)vcpu_index;
    ++vcpus;
}

static void finished(qemu_plugin_id_t id, void* userdata)
{
    (void)id;
    (void)userdata;
    FILE* f = fopen(out_path, "w");
    if (f == NULL) {
        qemu_plugin_outs("icount: cannot write the count\n");
        return;
    }
    // open: 1 when a call never returned (entered by a jump, or the program
    // exited inside it); vcpus above 1 means the counts mixed threads.
    fprintf(f, "calls=%" PRIu64 " inside=%" PRIu64 " all=%" PRIu64 " nested=%" PRIu64 " open=%d vcpus=%u\n", calls,
            inside, executed, nested, counting ? 1 : 0, vcpus);
    fclose(f);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_head* info,
                                                               int argc, char** argv)
{
    (void)info;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "entry=", 6) == 0) {
            char* rest;
            entry = strtoull(argv[i] + 6, &rest, 0);
            if (*rest != '\0' || entry == 0) return -1;
        } else if (strncmp(argv[i], "out=", 4) == 0) {
            out_path = strdup(argv[i] + 4);  // QEMU may free its copy
            if (out_path == NULL) return -1;
        } else {
            return -1;
        }
    }
    if (entry == 0 || out_path == NULL) return -1;
    qemu_plugin_register_vcpu_init_cb(id, vcpu_started);
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_atexit_cb(id, finished, NULL);
    return 0;
}
