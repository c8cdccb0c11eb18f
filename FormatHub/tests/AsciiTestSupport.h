#pragma once
// Requests, files and readers shared by the delimited-text tests.
#include "Base/Files/File.h"
#include "Base/Logging/Log.h"
#include "Base/Units/UnitDefinitions.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "TestFolders.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace KALTO::AsciiTest
{
inline std::string Golden(std::string const& name)
{
    std::string path = FORMATHUB_TEST_DATA;
    path += "/delimited/";
    path += name;
    return path;
}

inline std::string Read(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Writes the bytes into a fresh file of the test folder and answers its path.
inline std::string Write(std::string const& name, std::string const& bytes)
{
    std::string const path = FormatHubTest::Root() + "delimited/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline std::string OutPath(std::string const& name)
{
    std::string const path = FormatHubTest::Root() + "delimited/out/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return path;
}

/// An open project of the lookup, placed away from the world's origin.
inline Scene OpenPlacedProject(DesignObjectLookup& lookup)
{
    Scene const project(TranslatedString("project"));
    project.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(100.0, -50.0, 2.0)));
    lookup.addScene(project, false);
    lookup.setActiveProject(project.uuid());
    return project;
}

inline Buffer<DesignParameter> Columns(std::initializer_list<DesignParameter> list)
{
    Buffer<DesignParameter> columns;
    for (DesignParameter const& column : list)
        columns.add(column);
    return columns;
}

/// A request with metres, degrees and a tab template of the given columns.
inline FactoryParameters Request(std::string const& path, FileFormat const& format, DesignObjectLookup* lookup,
                                 Buffer<DesignParameter> const& columns = Buffer<DesignParameter>())
{
    FactoryParameters params(File(path.c_str()), format, "default");
    params.lookup = lookup;
    params.options.parameters = columns;
    params.options.units.setUnit(UnitCategory::COORDINATE, UnitDefinitions::Meters());
    params.options.units.setUnit(UnitCategory::DISTANCE, UnitDefinitions::Meters());
    params.options.units.setUnit(UnitCategory::ORIENTATION, UnitDefinitions::Degrees());
    params.options.units.setUnit(UnitCategory::ANGLE, UnitDefinitions::Degrees());
    return params;
}

/// Points the request's sinks at the log and asks it to cancel; the log must outlive the request.
inline void CancelEverything(FactoryParameters& params, Log& log)
{
    params.setInfoPipe(&log);
    params.cancel.beginGuard("cancelled");
    static_cast<InfoPipe&>(log).requestCancel();
}

/// The world positions of a geometry's vertices (its transform's translation plus the stored rows).
inline std::vector<std::array<double, 3>> WorldPoints(Geometry const& geometry)
{
    std::vector<std::array<double, 3>> points;
    Matrix<double, 4, 4> const transform = geometry.getTransform();
    TableColumn const& column = geometry.column(VertexProperty::POSITION);
    for (std::uint32_t i = 0; i < geometry.vertexCount(); ++i)
    {
        std::array<double, 3> point{};
        for (std::uint32_t c = 0; c < 3; ++c)
        {
            double value = 0.0;
            (void)column.get(geometry.vertexOffset() + i, c, value);
            point[c] = value + transform[12 + c];
        }
        points.push_back(point);
    }
    return points;
}

/// The rows of a comma-separated table, honouring double-quoted cells.
inline std::vector<std::vector<std::string>> ParseCsv(std::string const& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char const c = text[i];
        if (quoted)
        {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                cell += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                cell += c;
        }
        else if (c == '"')
            quoted = true;
        else if (c == ',')
            row.push_back(cell), cell.clear();
        else if (c == '\n')
        {
            row.push_back(cell), cell.clear();
            rows.push_back(row), row.clear();
        }
        else
            cell += c;
    }
    return rows;
}
} // namespace KALTO::AsciiTest
