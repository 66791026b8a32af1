/*
 * Checks how a comma-separated list of field names becomes a FieldSet and back, and how each
 * optional field maps to a column of ResultRow. parseFieldList must accept known names and "all",
 * and must refuse anything else with a message that lists the valid names. The column tests tie
 * fieldColumn, columnField, columnTitle and ResultRow::field to one another.
 */
#include "output/Fields.h"
#include "output/ResultRow.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Duplicates collapse, "all" expands to every field, and the result always comes back in column
// order, whatever order the list used.
TEST(Fields, AListOfNamesChoosesThoseFieldsInColumnOrder) {
    const struct {
        const char* list;
        std::vector<Field> chosen;
    } cases[] = {
        {"price", {Field::Price}},
        {"shopLink,price", {Field::Price, Field::ShopLink}},
        {"location,location", {Field::Location}},
        {"all",
         {Field::Price, Field::Paid, Field::Location, Field::ShopType, Field::Picture, Field::ShopLink}},
        {"price,paid,location,shopType,picture,shopLink",
         {Field::Price, Field::Paid, Field::Location, Field::ShopType, Field::Picture, Field::ShopLink}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const auto parsed = parseFieldList(c.list);
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_EQ(parsed.value().fields(), c.chosen);
    }
}

TEST(Fields, AnUnknownNameIsRefusedWithTheValidNames) {
    // Refused in turn: empty text, wrong letter case, an empty name after or between commas, "all"
    // mixed with a name, an unknown name and a leading space.
    for (const char* list : {"", "Price", "price,", "price,,paid", "all,price", "sales", " price"}) {
        SCOPED_TRACE(list);
        const auto parsed = parseFieldList(list);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error().find("unknown field"), 0u) << parsed.error();
        EXPECT_NE(parsed.error().find("price, paid, location, shopType, picture, shopLink, or all"),
                  std::string::npos)
            << parsed.error();
    }
}

TEST(Fields, TheListTextReadsBackAsTheSameChoice) {
    EXPECT_EQ(fieldListText({}), "");
    EXPECT_EQ(fieldListText(FieldSet::all()), "price,paid,location,shopType,picture,shopLink");
    FieldSet some;
    some.insert(Field::ShopType);
    some.insert(Field::Price);
    EXPECT_EQ(fieldListText(some), "price,shopType");
    EXPECT_EQ(parseFieldList(fieldListText(some)).value(), some);
    some.erase(Field::Price);
    EXPECT_EQ(fieldListText(some), "shopType");
}

// Fills every column with its own index, so each field's cell must read back as the number of its
// column, with Price at 5.
TEST(Fields, EachColumnAfterTheFiveIsAFieldsInColumnOrder) {
    ResultRow row;
    for (int column = 0; column < int(kColumnCount); ++column) {
        EXPECT_TRUE(row.setColumn(column, std::to_string(column)));
    }
    EXPECT_FALSE(row.setColumn(-1, "x"));
    EXPECT_FALSE(row.setColumn(int(kColumnCount), "x"));
    EXPECT_EQ(row[4], "4");
    for (const Field field : kFields) {
        SCOPED_TRACE(std::string(fieldName(field)));
        EXPECT_EQ(columnField(fieldColumn(field)), field);
        EXPECT_EQ(row.field(field), std::to_string(fieldColumn(field)));
        EXPECT_EQ(columnTitle(fieldColumn(field)), fieldTitle(field));
    }
    EXPECT_EQ(fieldColumn(Field::Price), 5);
    // Column 4 is one of the five fixed columns and has no field.
    EXPECT_EQ(columnField(4), std::nullopt);
}

} // namespace
} // namespace velmora
