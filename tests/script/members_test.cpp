// The member lists of the script classes against tests/fixtures/script/members.txt: every listed
// member sits on its class's prototype with the listed kind and writability, and a listed class
// declares no member the list lacks.
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "script/scripttest.h"

using namespace vexil::script;
using scripttest::Harness;
using scripttest::ScriptTest;

namespace {

struct ListedMember {
    std::string cls, name, kind;
};

std::vector<ListedMember> ReadMemberList() {
    std::ifstream in(std::string(VX_FIXTURES_DIR) + "/script/members.txt");
    std::vector<ListedMember> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ListedMember m;
        fields >> m.cls >> m.name >> m.kind;
        out.push_back(m);
    }
    return out;
}

using MemberLists = ScriptTest;

}  // namespace

TEST_F(MemberLists, PrototypesCarryTheListedMembers) {
    const std::vector<ListedMember> listed = ReadMemberList();
    ASSERT_GT(listed.size(), 600u);
    Harness h;
    // The kind of an own property of a prototype: method, rw, ro, wo, or "missing".
    h.Run(u"globalThis.kindOf = function (proto, name) {"
          u"  const d = Object.getOwnPropertyDescriptor(proto, name);"
          u"  if (!d) return 'missing';"
          u"  if ('value' in d) return typeof d.value === 'function' && !d.enumerable ? 'method'"
          u"                                                                         : 'value';"
          u"  if (d.enumerable) return 'enumerable';"
          u"  return d.get ? (d.set ? 'rw' : 'ro') : (d.set ? 'wo' : 'none');"
          u"};");
    std::map<std::string, std::set<std::string>> byClass;
    for (const ListedMember& m : listed) {
        const ScriptClassId cls = ScriptClassByName(m.cls.c_str());
        ASSERT_NE(cls, kClsNone) << m.cls;
        if (byClass[m.cls].empty())
            h.Set(("proto_" + m.cls).c_str(), h.runtime().PrototypeOf(h.ctx(), cls));
        EXPECT_TRUE(byClass[m.cls].insert(m.name).second) << "listed twice: " << m.cls << "." << m.name;
        EXPECT_EQ(h.Eval("kindOf(proto_" + m.cls + ", '" + m.name + "')"), m.kind)
            << m.cls << "." << m.name;
    }
    // Nothing beyond the list on the listed classes' own prototypes.
    for (const auto& [cls, names] : byClass) {
        const std::string own =
            h.Eval("Object.getOwnPropertyNames(proto_" + cls + ").sort().join(' ')");
        std::istringstream words(own);
        for (std::string name; words >> name;)
            EXPECT_TRUE(names.count(name)) << "not listed: " << cls << "." << name;
    }
}
