/*
 * Looks up bones by name and builds rest and world poses, each bone's world matrix being its local
 * matrix times its parent's, or times offset for a root.
 */
#include "models/model_skeleton.h"

int Model_skeleton::find_bone(const std::string& name) const
{
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name)
            return static_cast<int>(i);
    return -1;
}

Local_pose Model_skeleton::rest_pose() const
{
    Local_pose pose(bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
        pose[i] = bones[i].rest;
    return pose;
}

void Model_skeleton::build_world_pose(const Local_pose& pose, const Matrix& offset, std::vector<Matrix>& world) const
{
    world.resize(bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
    {
        // Parents must come before children in bones, since world[parent] is read already built;
        // bones past the pose's end use their rest transform.
        const Matrix local = compose_matrix(i < pose.size() ? pose[i] : bones[i].rest);
        const int parent = bones[i].parent;
        world[i] = matrix_multiply(local, parent >= 0 ? world[parent] : offset);
    }
}
